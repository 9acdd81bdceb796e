"""A loopback HTTPS file server for the updater tests.

usage: https_server.py ROOT CERT KEY REQUEST_LOG
Serves ROOT on 127.0.0.1 at a free port, prints the port on the first line,
and appends "path<TAB>Accept<TAB>User-Agent" per request to REQUEST_LOG.
"/redirect?to=URL" answers 302 to URL.
"""
import http.server
import ssl
import sys
import urllib.parse

root, cert, key, request_log = sys.argv[1:5]


class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=root, **kwargs)

    def do_GET(self):
        with open(request_log, "a", encoding="utf-8") as f:
            f.write("%s\t%s\t%s\n" % (self.path, self.headers.get("Accept", ""),
                                      self.headers.get("User-Agent", "")))
        parsed = urllib.parse.urlparse(self.path)
        if parsed.path == "/redirect":
            target = urllib.parse.parse_qs(parsed.query)["to"][0]
            self.send_response(302)
            self.send_header("Location", target)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        super().do_GET()

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
