#!/usr/bin/python3
"""The DevTools relay behind the stand-in WebView2 runtime (test support).

Runs one headless chromium, speaking the DevTools protocol to it over
--remote-debugging-pipe (file descriptors 3 and 4, NUL-terminated JSON), and
serves a loopback TCP port that Wine programs reach. Each TCP client sends and
receives one JSON message per line (LF-terminated; JSON text never holds a raw
line break). Several clients share the browser: the relay renumbers command
ids, routes replies by id and session events by the sessionId they carry, and
sends events without a session to every client. What a client created
(browser contexts, targets) is disposed of when it leaves.

Two methods are the relay's own, answered without the browser:
  Relay.echo  {"id":n,"method":"Relay.echo","params":P} -> {"id":n,"result":P}
  Relay.hold  the relay ends when this client's connection closes, so a
              test that dies cannot leave a browser behind.

The port is written, once the browser is up, to --port-file as "port pid\\n"
(written whole, then renamed into place); the file is removed on exit. The
relay ends on SIGTERM/SIGINT/SIGHUP, when a holding client leaves, or when the
browser exits, and it always ends the browser's whole process group.
"""
import argparse
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

BROWSER_FLAGS = [
    "--headless=new", "--remote-debugging-pipe", "--no-first-run", "--no-default-browser-check",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--disable-extensions", "--mute-audio", "--disable-gpu", "--password-store=basic",
]


def log(text):
    sys.stderr.write("relay: %s\n" % text)
    sys.stderr.flush()


class Browser:
    """One chromium on a debugging pipe, in its own process group."""

    def __init__(self, executable, extra_args):
        self.profile = tempfile.mkdtemp(prefix="mirelo-cdp-")
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        args = [executable] + BROWSER_FLAGS + ["--user-data-dir=" + self.profile] + extra_args
        # The sandbox needs user namespaces that root does not get: only then is it off.
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        args.append("about:blank")

        def place_pipe_fds():
            # The browser reads commands on fd 3 and writes on fd 4; move the ends
            # out of the way first, since either may already sit at 3 or 4.
            r = os.dup(to_browser_r) if to_browser_r < 10 else to_browser_r
            w = os.dup(from_browser_w) if from_browser_w < 10 else from_browser_w
            r, w = fcntl_high(r), fcntl_high(w)
            os.dup2(r, 3)
            os.dup2(w, 4)

        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True,
                                        preexec_fn=place_pipe_fds, pass_fds=(3, 4))
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.write_lock = threading.Lock()
        self._stream = None

    def send(self, message):
        data = json.dumps(message, ensure_ascii=False, separators=(",", ":")).encode() + b"\0"
        with self.write_lock:
            view = memoryview(data)
            try:
                while view:
                    view = view[os.write(self.to_browser, view):]
            except OSError:
                pass

    def messages(self):
        """Every message the browser writes, until its pipe closes: one
        stream for the process, so nothing read ahead is lost between readers."""
        if self._stream is None:
            self._stream = self._read_messages()
        return self._stream

    def _read_messages(self):
        pending = b""
        while True:
            try:
                chunk = os.read(self.from_browser, 1 << 16)
            except OSError:
                return
            if not chunk:
                return
            pending += chunk
            *whole, pending = pending.split(b"\0")
            for raw in whole:
                try:
                    yield json.loads(raw)
                except ValueError:
                    log("unreadable message from the browser")

    def stop(self):
        # A polite end first; then renderers and helpers, which may outlive
        # the browser process, go with the whole group.
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(self.process.pid, sig)
            except ProcessLookupError:
                pass
            try:
                self.process.wait(3)
            except subprocess.TimeoutExpired:
                if sig == signal.SIGKILL:
                    log("the browser did not end")
        shutil.rmtree(self.profile, ignore_errors=True)


def fcntl_high(fd):
    import fcntl
    high = fcntl.fcntl(fd, fcntl.F_DUPFD, 10)
    os.close(fd)
    return high


class Client:
    def __init__(self, relay, conn):
        self.relay = relay
        self.conn = conn
        self.write_lock = threading.Lock()
        self.sessions = set()
        self.contexts = set()
        self.targets = set()
        self.holds = False
        self.open = True

    def send(self, message):
        data = json.dumps(message, ensure_ascii=False, separators=(",", ":")).encode() + b"\n"
        with self.write_lock:
            if not self.open:
                return
            try:
                self.conn.sendall(data)
            except OSError:
                self.open = False

    def serve(self):
        pending = b""
        try:
            while True:
                chunk = self.conn.recv(1 << 16)
                if not chunk:
                    break
                pending += chunk
                *whole, pending = pending.split(b"\n")
                for raw in whole:
                    if raw.strip():
                        self.relay.from_client(self, raw)
        except OSError:
            pass
        finally:
            self.relay.client_left(self)


class Relay:
    def __init__(self, browser):
        self.browser = browser
        self.lock = threading.Lock()
        self.clients = []
        self.next_id = 1
        self.pending = {}  # relay id -> (client, client id, method)
        self.session_owner = {}
        self.stopping = threading.Event()

    def from_client(self, client, raw):
        try:
            message = json.loads(raw)
            client_id = message["id"]
            method = message["method"]
        except (ValueError, KeyError, TypeError):
            client.send({"error": {"code": -32700, "message": "unreadable message"}})
            return
        if method == "Relay.echo":
            client.send({"id": client_id, "result": message.get("params", {})})
            return
        if method == "Relay.hold":
            client.holds = True
            client.send({"id": client_id, "result": {}})
            return
        with self.lock:
            relay_id = self.next_id
            self.next_id += 1
            self.pending[relay_id] = (client, client_id, method, message.get("params", {}))
        message["id"] = relay_id
        self.browser.send(message)

    def from_browser(self, message):
        if "id" in message:
            with self.lock:
                entry = self.pending.pop(message["id"], None)
            if entry is None:
                return
            client, client_id, method, params = entry
            result = message.get("result", {})
            if method == "Target.attachToTarget" and "sessionId" in result:
                with self.lock:
                    self.session_owner[result["sessionId"]] = client
                client.sessions.add(result["sessionId"])
            elif method == "Target.createBrowserContext" and "browserContextId" in result:
                client.contexts.add(result["browserContextId"])
            elif method == "Target.createTarget" and "targetId" in result:
                client.targets.add(result["targetId"])
            message["id"] = client_id
            client.send(message)
            return
        session = message.get("sessionId")
        if session is not None:
            with self.lock:
                owner = self.session_owner.get(session)
            if owner is not None:
                owner.send(message)
            return
        if message.get("method") == "Target.detachedFromTarget":
            with self.lock:
                self.session_owner.pop(message.get("params", {}).get("sessionId"), None)
        with self.lock:
            everyone = list(self.clients)
        for client in everyone:
            client.send(message)

    def client_left(self, client):
        client.open = False
        try:
            client.conn.close()
        except OSError:
            pass
        with self.lock:
            if client in self.clients:
                self.clients.remove(client)
            for session in client.sessions:
                self.session_owner.pop(session, None)
        # Ids the browser will never see again from this client.
        for target in client.targets:
            self.browser.send({"id": 0, "method": "Target.closeTarget", "params": {"targetId": target}})
        for context in client.contexts:
            self.browser.send({"id": 0, "method": "Target.disposeBrowserContext",
                               "params": {"browserContextId": context}})
        if client.holds:
            self.stopping.set()

    def accept(self, server):
        while not self.stopping.is_set():
            try:
                conn, _ = server.accept()
            except OSError:
                return
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            client = Client(self, conn)
            with self.lock:
                self.clients.append(client)
            threading.Thread(target=client.serve, daemon=True).start()

    def read_browser(self):
        for message in self.browser.messages():
            self.from_browser(message)
        if not self.stopping.is_set():
            log("the browser went away")
        self.stopping.set()


def wait_until_up(browser, deadline):
    """The browser answers its first command once it is ready for targets."""
    browser.send({"id": 0, "method": "Browser.getVersion"})
    result = {}

    def first():
        result["message"] = next(browser.messages(), None)

    reader = threading.Thread(target=first, daemon=True)
    reader.start()
    reader.join(deadline)
    return result.get("message") is not None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--chromium", default=shutil.which("chromium") or "/usr/bin/chromium")
    parser.add_argument("--browser-arg", action="append", default=[])
    options = parser.parse_args()

    # From here on, every way out ends the browser.
    stopping = threading.Event()
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, lambda *_: stopping.set())

    browser = Browser(options.chromium, options.browser_arg)
    port_file = os.path.abspath(options.port_file)
    try:
        if not wait_until_up(browser, 60):
            log("the browser did not start")
            return 1
        relay = Relay(browser)
        relay.stopping = stopping
        server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        server.bind(("127.0.0.1", 0))
        server.listen(16)
        threading.Thread(target=relay.read_browser, daemon=True).start()
        threading.Thread(target=relay.accept, args=(server,), daemon=True).start()
        partial = port_file + ".partial"
        with open(partial, "w") as out:
            out.write("%d %d\n" % (server.getsockname()[1], os.getpid()))
        os.replace(partial, port_file)
        while not stopping.wait(0.5):
            pass
        server.close()
        return 0
    finally:
        # The port file goes last: whoever waits for it to go knows the browser is gone.
        browser.stop()
        try:
            os.unlink(port_file)
        except OSError:
            pass


if __name__ == "__main__":
    sys.exit(main())
