#!/usr/bin/env python3
"""A small HTTP server on 127.0.0.1 for the update tests.

    update_server.py FOLDER

Prints the port it listens on, then serves the files of FOLDER by name until
its standard input closes. A query changes how a file is sent:
  ?cut=N    announces the whole length but sends only N bytes, then hangs up
  ?extra=N  sends N zero bytes after the file, with no length announced
"""
import http.server
import os
import sys
import threading
import urllib.parse

root = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"  # one request per connection

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        name = os.path.basename(urllib.parse.unquote(url.path))
        path = os.path.join(root, name)
        if not name or not os.path.isfile(path):
            self.send_error(404)
            return
        with open(path, "rb") as f:
            data = f.read()
        self.send_response(200)
        if "cut" in query:
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data[: int(query["cut"][0])])
            return
        if "extra" in query:
            self.end_headers()
            self.wfile.write(data + b"\0" * int(query["extra"][0]))
            return
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
sys.stdin.read()
server.shutdown()
