# TLS peers for the service checks' tests, on loopback only.
#   tls_peers.py certs DIR              makes a test CA and the server certificates in DIR
#   tls_peers.py PORT KIND DIR CERT     serves KIND with DIR/CERT.pem, prints "ready" once it listens
# The peers listen on 127.0.0.1, or on the loopback address SENTINEX_PEER_HOST names (::1).
import datetime
import ipaddress
import os
import socket
import ssl
import sys

HOST = os.environ.get("SENTINEX_PEER_HOST", "127.0.0.1")


def make_certificates(directory):
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import ec
    from cryptography.x509.oid import NameOID

    now = datetime.datetime.utcnow()
    day = datetime.timedelta(days=1)
    here = [x509.DNSName("localhost"), x509.IPAddress(ipaddress.ip_address("127.0.0.1")),
            x509.IPAddress(ipaddress.ip_address("::1"))]

    def name(common):
        return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, common)])

    def make(file, common, names, start, end, issuer=None, authority=False):
        key = ec.generate_private_key(ec.SECP256R1())
        issuer_cert, issuer_key = issuer if issuer else (None, key)
        builder = (x509.CertificateBuilder()
                   .subject_name(name(common))
                   .issuer_name(issuer_cert.subject if issuer_cert else name(common))
                   .public_key(key.public_key())
                   .serial_number(x509.random_serial_number())
                   .not_valid_before(start).not_valid_after(end)
                   .add_extension(x509.BasicConstraints(ca=authority, path_length=None), critical=True))
        if names:
            builder = builder.add_extension(x509.SubjectAlternativeName(names), critical=False)
        cert = builder.sign(issuer_key, hashes.SHA256())
        with open(os.path.join(directory, file + ".pem"), "wb") as out:
            out.write(cert.public_bytes(serialization.Encoding.PEM))
        with open(os.path.join(directory, file + ".key"), "wb") as out:
            out.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                        serialization.NoEncryption()))
        return cert, key

    ca = make("ca", "Sentinex test CA", None, now - day, now + 365 * day, authority=True)
    make("good", "localhost", here, now - day, now + 90 * day, ca)
    make("expired", "localhost", here, now - 30 * day, now - day, ca)
    make("notyet", "localhost", here, now + 10 * day, now + 90 * day, ca)
    make("wrongname", "other.invalid", [x509.DNSName("other.invalid")], now - day, now + 90 * day, ca)
    make("self", "localhost", here, now - day, now + 90 * day)
    make("soon", "localhost", here, now - day, now + 10 * day)


def serve(port, handle):
    listener = socket.socket(socket.AF_INET6 if ":" in HOST else socket.AF_INET)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((HOST, port))
    listener.listen(8)
    print("ready", flush=True)
    while True:
        connection, _ = listener.accept()
        connection.settimeout(10)
        try:
            handle(connection)
        except (OSError, ssl.SSLError):
            pass   # a check that refused the certificate drops the connection
        finally:
            connection.close()


def lines(connection):
    reader = connection.makefile("rb")
    while True:
        line = reader.readline()
        if not line:
            return
        yield line.strip()


def https(connection, context):
    secured = context.wrap_socket(connection, server_side=True)
    while secured.recv(1024):
        pass


# A POP3 peer: "stls" lists STLS in CAPA, "nostls" does not, "nocapa" knows no CAPA, "pop3s" is
# TLS from the start, "inject" answers STLS with a second line in the same write, then goes on in TLS: a check that
# kept that line would take it for the reply to its next command.
def pop3(connection, context, kind):
    secured = kind == "pop3s"
    if secured:
        connection = context.wrap_socket(connection, server_side=True)
    connection.sendall(b"+OK ready\r\n")
    offering = kind in ("stls", "inject")
    while True:
        for line in lines(connection):
            command = line.split(b" ")[0].upper()
            if command == b"CAPA" and kind == "nocapa":
                connection.sendall(b"-ERR unknown command\r\n")
            elif command == b"CAPA":
                connection.sendall(b"+OK\r\nUSER\r\n" + (b"STLS\r\n" if offering and not secured else b"") + b".\r\n")
            elif command == b"STLS" and offering and not secured:
                connection.sendall(b"+OK go ahead\r\n+OK XXX\r\n" if kind == "inject" else b"+OK begin TLS\r\n")
                connection = context.wrap_socket(connection, server_side=True)
                secured = True
                break
            elif command in (b"USER", b"PASS"):
                connection.sendall(b"+OK\r\n")
            elif command == b"QUIT":
                connection.sendall(b"+OK bye\r\n")
                return
            else:
                connection.sendall(b"-ERR\r\n")
        else:
            return


# An SMTP peer whose consent to STARTTLS comes with a line more in the same write (one that
# passes for the reply to EHLO), then goes on in TLS.
def smtp_inject(connection, context):
    connection.sendall(b"220 localhost ready\r\n")
    while True:
        for line in lines(connection):
            command = line.split(b" ")[0].upper()
            if command == b"EHLO":
                connection.sendall(b"250-localhost\r\n250 STARTTLS\r\n")
            elif command == b"STARTTLS":
                connection.sendall(b"220 go ahead\r\n250 XXX\r\n")
                connection = context.wrap_socket(connection, server_side=True)
                break
            elif command == b"QUIT":
                connection.sendall(b"221 bye\r\n")
                return
            else:
                connection.sendall(b"500 what\r\n")
        else:
            return


def aiosmtpd_peer(port, context, kind):
    from aiosmtpd.controller import Controller
    from aiosmtpd.handlers import Sink
    options = {"starttls": {"tls_context": context, "require_starttls": True},
               "smtps": {"ssl_context": context},
               "smtp": {}}[kind]
    controller = Controller(Sink(), hostname=HOST, port=port, **options)
    controller.start()
    print("ready", flush=True)
    sys.stdin.read()
    controller.stop()


def ftp_peer(port, certificate, key, kind):
    import logging
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler, TLS_FTPHandler
    from pyftpdlib.servers import FTPServer
    logging.basicConfig(level=logging.CRITICAL)
    authorizer = DummyAuthorizer()
    authorizer.add_user("anna", "tajne", os.path.dirname(certificate))
    handler = TLS_FTPHandler if kind == "ftptls" else FTPHandler
    handler.authorizer = authorizer
    if kind == "ftptls":
        handler.certfile = certificate
        handler.keyfile = key
    server = FTPServer((HOST, port), handler)
    print("ready", flush=True)
    server.serve_forever()


def main():
    if sys.argv[1] == "certs":
        return make_certificates(sys.argv[2])
    port, kind, directory, name = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
    certificate = os.path.join(directory, name + ".pem")
    key = os.path.join(directory, name + ".key")
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    if kind in ("starttls", "smtps", "smtp"):
        return aiosmtpd_peer(port, context, kind)
    if kind in ("ftptls", "ftp"):
        return ftp_peer(port, certificate, key, kind)
    if kind == "https":
        # The name each client asked for (SNI), one line per connection, empty for none.
        def heard(_socket, server_name, _context):
            with open(os.path.join(directory, "sni-%d.txt" % port), "a") as out:
                out.write((server_name or "") + "\n")
        context.sni_callback = heard
        return serve(port, lambda connection: https(connection, context))
    if kind == "smtpinject":
        return serve(port, lambda connection: smtp_inject(connection, context))
    return serve(port, lambda connection: pop3(connection, context, kind))


main()
