#!/usr/bin/python3
"""A mail server for the tests (aiosmtpd) on a free loopback port.

Recipients at refused.test are refused. Options: --tls CERT KEY with --starttls (STARTTLS
required) or --implicit (TLS from the start); --login USER:PASSWORD (a login required, over TLS
only). Prints the port on the first line, then one JSON line per message received:
envelope sender and recipients, the header fields as a mail reader decodes them,
the declared charset and transfer encoding, the body after transfer decoding and
the raw message, both base64.
"""
import asyncio
import base64
import email
import email.policy
import json
import quopri
import sys

from aiosmtpd.smtp import SMTP


class Recorder:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        # Mailboxes of the domain refused.test do not exist here.
        if address.endswith("@refused.test"):
            return "550 5.1.1 no such mailbox"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        raw = envelope.original_content
        message = email.message_from_bytes(raw, policy=email.policy.default)
        head, _, body = raw.partition(b"\r\n\r\n")
        encoding = (message.get("Content-Transfer-Encoding") or "").lower()
        if encoding == "quoted-printable":
            body = quopri.decodestring(body)
        elif encoding == "base64":
            body = base64.b64decode(body)
        record = {
            "login": (getattr(session, "auth_data", None) or b"").decode(),
            "tls": server.transport.get_extra_info("ssl_object") is not None,
            "from": envelope.mail_from,
            "rcpt": envelope.rcpt_tos,
            "headers": [[k, str(v)] for k, v in message.items()],
            "to": [a.addr_spec for h in message.get_all("To", []) for a in h.addresses],
            "date": message["Date"].datetime.isoformat() if message["Date"] else "",
            "charset": message.get_content_charset(),
            "encoding": encoding,
            "body": base64.b64encode(body).decode(),
            "raw": base64.b64encode(raw).decode(),
        }
        print(json.dumps(record), flush=True)
        return "250 OK"


def options():
    import ssl
    args = sys.argv[1:]
    smtp, listen = {}, {}
    if "--tls" in args:
        at = args.index("--tls")
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args[at + 1], args[at + 2])
        if "--implicit" in args:
            listen["ssl"] = context
        else:
            smtp.update(tls_context=context, require_starttls="--starttls" in args)
    if "--login" in args:
        user, _, password = args[args.index("--login") + 1].partition(":")

        def authenticator(server, session, envelope, mechanism, auth_data):
            from aiosmtpd.smtp import AuthResult, LoginPassword
            good = isinstance(auth_data, LoginPassword) and auth_data.login.decode() == user \
                and auth_data.password.decode() == password
            # handled=False: the server itself answers a refusal (535), as a real one does.
            return AuthResult(success=good, handled=False, auth_data=auth_data.login if good else None)
        # With TLS from the start the server cannot tell it is there: it only knows STARTTLS.
        smtp.update(authenticator=authenticator, auth_required=True, auth_require_tls="--implicit" not in args)
    return smtp, listen


async def main():
    loop = asyncio.get_running_loop()
    smtp, listen = options()
    server = await loop.create_server(lambda: SMTP(Recorder(), **smtp), "127.0.0.1", 0, **listen)
    print(server.sockets[0].getsockname()[1], flush=True)
    # Ends when the test closes our standard input.
    await loop.run_in_executor(None, sys.stdin.read)
    server.close()


asyncio.run(main())
