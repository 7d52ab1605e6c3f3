#!/usr/bin/env python3
"""Recording stand-in for curl, used once by the benchmark's calibration.

Placed first on PATH as "curl".  Appends to $BENCH_RECORD what the program
handed to curl: each argument, the contents of every file an argument names
inside $XDG_RUNTIME_DIR (T:; also "@file" forms), and its standard input,
which carries curl's configuration with the key ("-K -"), or the body of a
warm request ("-T -", its configuration then on descriptor 3, "-K
/dev/fd/3", recorded too).  Then it runs the real curl ($BENCH_REAL_CURL)
with the same arguments and input (and descriptor 3) and ends with its exit
code, so the program gets its real reply.  The record stays in the
benchmark's private scratch folder and is removed with it.
"""
import os
import subprocess
import sys


def hexs(b):
    return b.hex() if b else "-"


def main():
    real = os.environ["BENCH_REAL_CURL"]
    record = os.environ["BENCH_RECORD"]
    private = os.environ.get("XDG_RUNTIME_DIR", "/nonexistent")
    args = sys.argv[1:]
    conf = None
    if "/dev/fd/3" in args:
        with os.fdopen(3, "rb") as f:
            conf = f.read()
    data = sys.stdin.buffer.read()
    files = {}
    for a in args:
        for cand in (a, a[1:] if a.startswith("@") else None):
            if cand and cand.startswith(private) and os.path.isfile(cand):
                with open(cand, "rb") as f:
                    files[cand] = f.read()
    fd = os.open(record, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600)
    with os.fdopen(fd, "w") as rec:
        rec.write("CALL\n")
        for a in args:
            rec.write("A %s\n" % hexs(a.encode("utf-8", "surrogateescape")))
        for path, content in files.items():
            rec.write("F %s %s\n" % (hexs(path.encode()), hexs(content)))
        rec.write("I %s\n" % hexs(data))
        if conf is not None:
            rec.write("C %s\n" % hexs(conf))
        rec.write("END\n")
    sys.stdout.flush()
    fds = ()
    if conf is not None:
        # Descriptor 3 was closed once read: the new pipe may get it.
        r, w = os.pipe()
        os.write(w, conf)
        os.close(w)
        if r != 3:
            os.dup2(r, 3)
            os.close(r)
        fds = (3,)
    rc = subprocess.run([real] + args, input=data, pass_fds=fds).returncode
    sys.exit(rc)


if __name__ == "__main__":
    main()
