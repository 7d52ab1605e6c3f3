#!/usr/bin/env python3
"""A stand-in for the translation service, for the tests.

Listens on 127.0.0.1 on a free port and prints "PORT <n>" as its first line
on standard output.  It answers POST /v2/languages, /v2/usage and
/v2/translate from fixture folders (tests/fixtures/<case>/):

  status      the HTTP status as text (default 200)
  body        the reply's bytes, sent as they stand (default: empty)
  type        the Content-Type (default application/json)
  repeat      the body is sent this many times in a row (large replies)
  head, tail  sent once before and once after the (repeated) body: a
              large reply made of a small fixture
  delay_ms    wait this long before answering
  close       present: read the request, then close without any answer
  hang        present: read the request and never answer (the connection
              stays open until the client gives up or the fake ends)

Like the service it refuses a request whose key stands in an "auth_key"
form field (403 with the service's message) and one without the header
"Authorization: DeepL-Auth-Key ..." (403, empty body).  Every request that
reaches a service path is recorded, refused ones included.

It is steered over its standard input, one command a line, each answered
with one line "OK" (or "ERR <why>"):

  REPLY <path> <fixture>   answer <path> from tests/fixtures/<fixture>/
  RESET                    every path back to its default fixture
  DELAY <ms>               wait at least this long before every answer
                           (0: only the fixtures' own delay_ms)
  DELAY HOLD               hold every answer until the next DELAY command
                           (which answers the held ones at once): a test
                           keeps a request on its way for as long as it
                           needs, not for a guessed time
  CLEAR                    forget the recorded requests
  REQUESTS                 the recorded requests, then "OK":
                             REQ
                             M <hex method>
                             P <hex path>
                             H <hex lower-case name> <hex value>   (each header)
                             B <hex body>
                             F <hex name> <hex value>              (each form field)
                             END
  QUIT                     stop

Hex is the bytes in lower-case hexadecimal ("-" for no bytes), so any byte
passes the line-based protocol whole.  At the end of its standard input the
fake stops, so it never outlives the test that started it.

Standard library only.
"""

import argparse
import os
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

DEFAULTS = {
    "/v2/translate": "translate_plain",
    "/v2/languages": "languages_106",
    "/v2/usage": "usage_plain",
}

LEGACY_MESSAGE = (
    b'{"message":"Legacy authentication method \'form body\' is no longer '
    b'supported. Please update to header-based authentication."}'
)

# The longest a "hang" fixture keeps a connection open.
HANG_LIMIT_S = 120


class State:
    def __init__(self, fixtures):
        self.fixtures = fixtures
        self.lock = threading.Lock()
        self.replies = dict(DEFAULTS)
        self.requests = []
        self.delay_ms = 0
        # Set when the answers held by "DELAY HOLD" may go; replaced by a
        # fresh one at each hold.
        self.release = threading.Event()
        self.release.set()
        self.stopping = threading.Event()


def hexs(data):
    if isinstance(data, str):
        data = data.encode("utf-8", "surrogateescape")
    return data.hex() if data else "-"


def read_fixture(folder):
    def opt(name):
        p = os.path.join(folder, name)
        if os.path.exists(p):
            with open(p, "rb") as f:
                return f.read()
        return None

    fx = {}
    status = opt("status")
    fx["status"] = int(status.decode().strip()) if status else 200
    fx["body"] = opt("body") or b""
    repeat = opt("repeat")
    if repeat:
        fx["body"] = fx["body"] * int(repeat.decode().strip())
    fx["body"] = (opt("head") or b"") + fx["body"] + (opt("tail") or b"")
    ctype = opt("type")
    fx["type"] = ctype.decode().strip() if ctype else "application/json"
    delay = opt("delay_ms")
    fx["delay_ms"] = int(delay.decode().strip()) if delay else 0
    fx["close"] = os.path.exists(os.path.join(folder, "close"))
    fx["hang"] = os.path.exists(os.path.join(folder, "hang"))
    return fx


def make_handler(state):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        server_version = "FakeDeepL/1.0"
        sys_version = ""

        def log_message(self, fmt, *args):
            pass  # keep the test's output clean

        def send_reply(self, status, body, ctype="application/json"):
            self.send_response(status)
            if body:
                self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            if body:
                self.wfile.write(body)
            self.close_connection = True

        def do_GET(self):
            self.handle_any()

        def do_POST(self):
            self.handle_any()

        def handle_any(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length > 0 else b""
            # The path as sent: http.server folds a leading "//" into "/"
            # in self.path, the service does not ("//v2/usage" is a 404).
            # A proxy's absolute form ("http://host/v2/usage") is split.
            words = self.requestline.split()
            target = words[1] if len(words) > 1 else self.path
            if target.startswith("/"):
                path = target.split("?", 1)[0]
            else:
                path = urllib.parse.urlsplit(target).path
            if path not in DEFAULTS:
                self.send_reply(404, b"")
                return
            form = urllib.parse.parse_qsl(
                body.decode("utf-8", "surrogateescape"),
                keep_blank_values=True,
                encoding="utf-8",
                errors="surrogateescape",
            )
            record = {
                "method": self.command,
                "path": path,
                "headers": [(k.lower(), v) for k, v in self.headers.items()],
                "body": body,
                "form": form,
            }
            with state.lock:
                state.requests.append(record)
                fixture = state.replies.get(path)
                delay_ms = state.delay_ms
                release = state.release

            if any(name == "auth_key" for name, _ in form):
                self.send_reply(403, LEGACY_MESSAGE)
                return
            auth = self.headers.get("Authorization") or ""
            if not auth.startswith("DeepL-Auth-Key ") or len(auth) <= 15:
                self.send_reply(403, b"")
                return

            fx = read_fixture(os.path.join(state.fixtures, fixture))
            if fx["hang"]:
                state.stopping.wait(HANG_LIMIT_S)
                self.close_connection = True
                return
            release.wait(HANG_LIMIT_S)
            delay_ms = max(delay_ms, fx["delay_ms"])
            if delay_ms:
                time.sleep(delay_ms / 1000.0)
            if fx["close"]:
                self.close_connection = True
                return
            self.send_reply(fx["status"], fx["body"], fx["type"])

    return Handler


def serve_commands(state, server):
    out = sys.stdout
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        cmd = words[0].upper()
        if cmd == "REPLY" and len(words) == 3:
            folder = os.path.join(state.fixtures, words[2])
            if not os.path.isdir(folder):
                out.write("ERR no fixture %s\n" % words[2])
            elif words[1] not in DEFAULTS:
                out.write("ERR no path %s\n" % words[1])
            else:
                with state.lock:
                    state.replies[words[1]] = words[2]
                out.write("OK\n")
        elif cmd == "DELAY" and len(words) == 2 and (words[1].isdigit() or words[1] == "HOLD"):
            with state.lock:
                state.release.set()
                if words[1] == "HOLD":
                    state.release = threading.Event()
                    state.delay_ms = 0
                else:
                    state.delay_ms = int(words[1])
            out.write("OK\n")
        elif cmd == "RESET":
            with state.lock:
                state.replies = dict(DEFAULTS)
            out.write("OK\n")
        elif cmd == "CLEAR":
            with state.lock:
                state.requests = []
            out.write("OK\n")
        elif cmd == "REQUESTS":
            with state.lock:
                reqs = list(state.requests)
            for r in reqs:
                out.write("REQ\n")
                out.write("M %s\n" % hexs(r["method"]))
                out.write("P %s\n" % hexs(r["path"]))
                for k, v in r["headers"]:
                    out.write("H %s %s\n" % (hexs(k), hexs(v)))
                out.write("B %s\n" % hexs(r["body"]))
                for k, v in r["form"]:
                    out.write("F %s %s\n" % (hexs(k), hexs(v)))
                out.write("END\n")
            out.write("OK\n")
        elif cmd == "QUIT":
            out.write("OK\n")
            out.flush()
            break
        else:
            out.write("ERR unknown command\n")
        out.flush()
    state.stopping.set()
    state.release.set()
    server.shutdown()


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--fixtures", default=os.path.join(here, "..", "fixtures"))
    ap.add_argument("--port", type=int, default=0)
    args = ap.parse_args()

    state = State(os.path.abspath(args.fixtures))
    server = ThreadingHTTPServer(("127.0.0.1", args.port), make_handler(state))
    server.daemon_threads = True
    sys.stdout.write("PORT %d\n" % server.server_address[1])
    sys.stdout.flush()
    threading.Thread(target=serve_commands, args=(state, server), daemon=True).start()
    server.serve_forever(poll_interval=0.1)
    server.server_close()


if __name__ == "__main__":
    main()
