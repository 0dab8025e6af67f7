#!/usr/bin/env python3
"""Serves the source tree on 127.0.0.1 for the page-script tests.

Usage: server.py <root> <port-file>. Binds a free port, writes its number to
<port-file> once listening, and serves GET requests until killed.
"""
import functools
import http.server
import os
import sys
import time
import urllib.parse


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        # /__wait?ms=N answers after N real milliseconds (at most 2000). The
        # page runs on virtual time, which stands still while a request is
        # open, so this is how a case waits for work on another thread
        # (audio rendering) without its timers running out first.
        if self.path.startswith("/__wait"):
            query = urllib.parse.urlparse(self.path).query
            ms = urllib.parse.parse_qs(query).get("ms", ["0"])[0]
            time.sleep(min(max(int(ms) if ms.isdigit() else 0, 0), 2000) / 1000)
            self.send_response(204)
            self.end_headers()
            return
        super().do_GET()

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
