#!/usr/bin/env python3
"""A real HTTP server on a free loopback port for one test: prints its port, then one JSON line
for each request it got (path, Host, User-Agent, Connection). Ends when its standard input
closes.

/ok: 200 with a page; /down: 503; /moved: 301 to /ok; /big: 200 with 200 KiB of "x" and the
word "konec" at the end; anything else: 404."""
import http.server
import json
import sys
import threading

PAGES = {
    '/ok': (200, '<html><body>Všetko v poriadku</body></html>'.encode('utf-8'), {}),
    '/down': (503, b'maintenance', {}),
    '/moved': (301, b'', {'Location': '/ok'}),
    '/big': (200, b'x' * (200 * 1024) + b'konec', {}),
}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def do_GET(self):
        print(json.dumps({'path': self.path, 'host': self.headers.get('Host'),
                          'agent': self.headers.get('User-Agent'),
                          'connection': self.headers.get('Connection')}), flush=True)
        status, body, headers = PAGES.get(self.path, (404, b'not here', {}))
        self.send_response(status)
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header('Content-Length', str(len(body)))
        self.send_header('Connection', 'close')
        self.end_headers()
        try:
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass   # the check stops reading at its bound

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
threading.Thread(target=server.serve_forever, daemon=True).start()
print(server.server_address[1], flush=True)
sys.stdin.read()
server.shutdown()
