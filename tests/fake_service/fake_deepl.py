#!/usr/bin/env python3
"""A stand-in for the translation service, for the tests.

Listens on 127.0.0.1 on a free port and prints "PORT <n>" as its first line
on standard output.  It answers POST /v2/languages, /v2/usage,
/v2/translate and the three document requests, and GET /v3/glossaries
(the account's glossaries), from fixture folders (tests/fixtures/<case>/).
/v2/languages answers from the fixture of "/v2/languages" for type=target
(or no type, as the service) and from that of "/v2/languages?type=source"
for type=source (the type as a form field or in the query):

  status      the HTTP status as text (default 200)
  body        the reply's bytes, sent as they stand (default: empty)
  type        the Content-Type (default application/json)
  repeat      the body is sent this many times in a row (large replies)
  head, tail  sent once before and once after the (repeated) body: a
              large reply made of a small fixture
  delay_ms    wait this long before answering
  close       present: read the request, then close without any answer
  close_streamed  present: a request whose body comes chunked is closed
              once its head is read, before its body, without any answer
              and not recorded (a service that drops a connection kept
              waiting for its body); one with a Content-Length is answered
  hang        present: read the request and never answer (the connection
              stays open until the client gives up or the fake ends)
  stall_after the reply's head (its full Content-Length) and only this many
              bytes of its body are sent, then the connection is held
              open as "hang" holds it: a client caught in the middle of
              receiving a reply
  (a translate request with show_billed_characters=1 gets, as from the
  service, "billed_characters": N in each entry of the body's translations
  array, N its text's characters, unless the body names them itself)
  echo        present (a document's result): the body is the last uploaded
              file's bytes with "<target_lang>:" in front, so a test sees
              that the file itself travelled
  1/, 2/ ...  folders of their own: the n-th request to the path (since
              its REPLY or RESET) is answered from folder n, every later
              one from the last (a document's status going from queued to
              translating to done)

The document requests, as the service names them:
  POST /v2/document              multipart/form-data: file (its name in the
                                 part's filename), target_lang, source_lang,
                                 formality, glossary_id; the reply names
                                 document_id and document_key
  POST /v2/document/{id}         document_key: the status
  POST /v2/document/{id}/result  document_key: the translated file
REPLY names them by these paths ("/v2/document/{id}/result").  A multipart
request is recorded with its fields as form fields; the file's part as
the fields "file" (its bytes), "file.filename" and "file.type".

A request's body may come with a Content-Length or chunked, as the service
takes both (a body that curl streams from its standard input, "-T -",
comes chunked).  A chunked body that ends before its last chunk (the
client went away) is no request: it is neither recorded nor answered.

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
import re
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

DEFAULTS = {
    "/v2/translate": "translate_plain",
    "/v2/languages": "languages_106",
    "/v2/languages?type=source": "languages_source",
    "/v2/usage": "usage_plain",
    "/v2/document": "document_upload",
    "/v2/document/{id}": "document_status_done",
    "/v2/document/{id}/result": "document_result_echo",
    "/v3/glossaries": "glossaries_two",
}


def route(path):
    """The DEFAULTS key a request's path is answered by, or None."""
    if path in DEFAULTS:
        return path
    parts = path.split("/")
    # "", "v2", "document", id[, "result"]
    if len(parts) in (4, 5) and parts[1:3] == ["v2", "document"] and parts[3]:
        if len(parts) == 4:
            return "/v2/document/{id}"
        if parts[4] == "result":
            return "/v2/document/{id}/result"
    return None


def parse_multipart(ctype, body):
    """The fields of a multipart/form-data body as (name, value) pairs; a
    file's part gives name (its bytes), name.filename and name.type."""
    boundary = None
    for piece in ctype.split(";")[1:]:
        k, _, v = piece.strip().partition("=")
        if k.lower() == "boundary":
            boundary = v.strip('"')
    if not boundary:
        return []
    fields = []
    delim = b"--" + boundary.encode("latin-1")
    for part in body.split(delim)[1:]:
        if part.startswith(b"--"):
            break
        part = part[2:] if part.startswith(b"\r\n") else part
        head, _, data = part.partition(b"\r\n\r\n")
        if data.endswith(b"\r\n"):
            data = data[:-2]
        name = filename = None
        ptype = ""
        for line in head.split(b"\r\n"):
            k, _, v = line.decode("utf-8", "surrogateescape").partition(":")
            if k.strip().lower() == "content-disposition":
                # Quoted values may hold ';' (curl writes '"' as %22).
                for ik, iv in re.findall(r';\s*([a-z*]+)="([^"]*)"', v):
                    if ik == "name":
                        name = iv
                    elif ik == "filename":
                        filename = iv
            elif k.strip().lower() == "content-type":
                ptype = v.strip()
        if name is None:
            continue
        if filename is not None:
            fields.append((name, data.decode("utf-8", "surrogateescape")))
            fields.append((name + ".filename", filename))
            fields.append((name + ".type", ptype))
        else:
            fields.append((name, data.decode("utf-8", "surrogateescape")))
    return fields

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
        self.turns = {}  # path: requests answered since its REPLY or RESET
        self.last_upload = None  # (target_lang, file bytes) of the last upload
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
    fx["echo"] = os.path.exists(os.path.join(folder, "echo"))
    stall = opt("stall_after")
    fx["stall_after"] = int(stall.decode().strip()) if stall else None
    return fx


def turn_folder(folder, n):
    """Folder n of a fixture that answers in turns (or the last one), or
    the fixture itself when it has none."""
    turns = sorted(int(d) for d in os.listdir(folder)
                   if d.isdigit() and os.path.isdir(os.path.join(folder, d)))
    if not turns:
        return folder
    pick = max([t for t in turns if t <= n] or [turns[0]])
    return os.path.join(folder, str(pick))


def with_billed(body, texts):
    """A translate reply as the service gives it for show_billed_characters:
    "billed_characters": N in each entry of its translations array, N the
    characters (code points) of that entry's text.  The body's own bytes
    stay as they stand (its escapes too); a body that is no such reply, or
    that names billed_characters itself, is sent unchanged."""
    if b'"billed_characters"' in body:
        return body
    s = body.decode("utf-8", "surrogateescape")
    inserts = []  # where each entry's members begin
    depth, array, last, key, i = 0, None, None, None, 0
    while i < len(s):
        c = s[i]
        if c == '"':
            j = i + 1
            while j < len(s) and s[j] != '"':
                j += 2 if s[j] == "\\" else 1
            last = s[i + 1:j]
            i = j + 1
            continue
        if c == ":" and depth == 1:
            key = last
        elif c in "{[":
            depth += 1
            if c == "[" and depth == 2 and key == "translations":
                array = depth
            elif c == "{" and array is not None and depth == array + 1:
                inserts.append(i + 1)
        elif c in "}]":
            if c == "]" and depth == array:
                array = None
            depth -= 1
        i += 1
    out, at = [], 0
    for k, pos in enumerate(inserts):
        n = len(texts[min(k, len(texts) - 1)]) if texts else 0
        rest = s[pos:].lstrip()
        out.append(s[at:pos] + '"billed_characters":%d' % n + ("" if rest.startswith("}") else ","))
        at = pos
    out.append(s[at:])
    return "".join(out).encode("utf-8", "surrogateescape")


def make_handler(state):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        server_version = "FakeDeepL/1.0"
        sys_version = ""

        def log_message(self, fmt, *args):
            pass  # keep the test's output clean

        def send_reply(self, status, body, ctype="application/json", stall_after=None):
            self.send_response(status)
            if body:
                self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            if stall_after is not None:
                self.wfile.write(body[:stall_after])
                self.wfile.flush()
                state.stopping.wait(HANG_LIMIT_S)
            elif body:
                self.wfile.write(body)
            self.close_connection = True

        def do_GET(self):
            self.handle_any()

        def do_POST(self):
            self.handle_any()

        def read_body(self):
            # A body sent chunked (curl's "-T -" over HTTP/1.1, a body
            # streamed as it comes) is read as the service reads it: each
            # chunk's hexadecimal size, its bytes, and a size of 0 (with
            # any trailer lines) at the end.
            if "chunked" in (self.headers.get("Transfer-Encoding") or "").lower():
                body = b""
                while True:
                    line = self.rfile.readline()
                    if not line:
                        return None
                    size = int(line.split(b";", 1)[0].strip() or b"0", 16)
                    if size == 0:
                        while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                            pass
                        return body
                    data = self.rfile.read(size)
                    if len(data) < size:
                        return None
                    body += data
                    self.rfile.readline()  # the chunk's line break
            length = int(self.headers.get("Content-Length") or 0)
            return self.rfile.read(length) if length > 0 else b""

        def streamed_refused(self):
            # The fixture of the path, when it closes streamed requests.
            if "chunked" not in (self.headers.get("Transfer-Encoding") or "").lower():
                return False
            key = route(self.path.split("?", 1)[0])
            with state.lock:
                fixture = state.replies.get(key) if key else None
            return bool(fixture) and os.path.exists(
                os.path.join(state.fixtures, fixture, "close_streamed"))

        def handle_any(self):
            if self.streamed_refused():
                self.close_connection = True
                return
            body = self.read_body()
            if body is None:
                self.close_connection = True
                return
            # The path as sent: http.server folds a leading "//" into "/"
            # in self.path, the service does not ("//v2/usage" is a 404).
            # A proxy's absolute form ("http://host/v2/usage") is split.
            words = self.requestline.split()
            target = words[1] if len(words) > 1 else self.path
            if target.startswith("/"):
                path = target.split("?", 1)[0]
            else:
                path = urllib.parse.urlsplit(target).path
            key = route(path)
            if key is None:
                self.send_reply(404, b"")
                return
            ctype = self.headers.get("Content-Type") or ""
            if ctype.lower().startswith("multipart/form-data"):
                form = parse_multipart(ctype, body)
            else:
                form = urllib.parse.parse_qsl(
                    body.decode("utf-8", "surrogateescape"),
                    keep_blank_values=True,
                    encoding="utf-8",
                    errors="surrogateescape",
                )
            query = urllib.parse.parse_qsl(urllib.parse.urlsplit(target).query)
            if key == "/v2/languages" and ("type", "source") in form + query:
                key = "/v2/languages?type=source"
            record = {
                "method": self.command,
                "path": path,
                "headers": [(k.lower(), v) for k, v in self.headers.items()],
                "body": body,
                "form": form,
            }
            with state.lock:
                state.requests.append(record)
                fixture = state.replies.get(key)
                delay_ms = state.delay_ms
                release = state.release
                turn = state.turns.get(key, 0) + 1
                state.turns[key] = turn
                if key == "/v2/document":
                    fields = dict(form)
                    state.last_upload = (
                        fields.get("target_lang", ""),
                        fields.get("file", "").encode("utf-8", "surrogateescape"),
                    )
                last_upload = state.last_upload

            if any(name == "auth_key" for name, _ in form):
                self.send_reply(403, LEGACY_MESSAGE)
                return
            auth = self.headers.get("Authorization") or ""
            if not auth.startswith("DeepL-Auth-Key ") or len(auth) <= 15:
                self.send_reply(403, b"")
                return

            fx = read_fixture(turn_folder(os.path.join(state.fixtures, fixture), turn))
            if fx["echo"]:
                target, data = last_upload or ("", b"")
                fx["body"] = target.encode() + b":" + data
            if key == "/v2/translate" and fx["status"] == 200 and any(
                    k == "show_billed_characters" and v.lower() in ("1", "true") for k, v in form):
                fx["body"] = with_billed(fx["body"], [v for k, v in form if k == "text"])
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
            self.send_reply(fx["status"], fx["body"], fx["type"], fx["stall_after"])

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
                    state.turns.pop(words[1], None)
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
                state.turns = {}
                state.last_upload = None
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
