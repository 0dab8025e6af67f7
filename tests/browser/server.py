#!/usr/bin/env python3
"""Serves the source tree on 127.0.0.1 for the page-script tests.

Usage: server.py <root> <port-file>. Binds a free port, writes its number to
<port-file> once listening, and serves GET requests until killed.
"""
import functools
import http.server
import os
import sys


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def end_headers(self):
        # Every case loads the scripts afresh.
        self.send_header("Cache-Control", "no-store")
        super().end_headers()


def main():
    root, port_file = sys.argv[1], sys.argv[2]
    handler = functools.partial(QuietHandler, directory=root)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    tmp = port_file + ".tmp"
    with open(tmp, "w") as out:
        out.write(str(server.server_address[1]))
    os.replace(tmp, port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
