#!/usr/bin/env python3
"""Finds German texts of the sources that are not looked up: a string
literal with a German letter (ä ö ü ß, capital or small) in app/, gui/,
client/, json/ or base/ that stands neither in _() nor in N_() nor in
ngettext() (a literal joined to one that does counts as inside).  Texts that are never shown
(the DEBUG traces) are named in po/not-shown.txt.  Prints file:line and
the text of each; exits with 1 when there is one.
    python3 po/unwrapped.py <source folder>"""
import os
import re
import sys

src = sys.argv[1]
allowed = set()
with open(os.path.join(src, "po", "not-shown.txt"), encoding="utf-8") as f:
    for line in f:
        line = line.rstrip("\n")
        if line and not line.startswith("#"):
            allowed.add(line)

token = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:[^"\\\n]|\\.)*"|\'(?:[^\'\\\n]|\\.)*\'', re.S)
german = re.compile("[äöüÄÖÜß]")
# The end of "ngettext(<its first text>,": what follows is its second.
plural = re.compile(r'ngettext\(\s*(?:"(?:[^"\\\n]|\\.)*"\s*)+,$')
found = []
for top in ("app", "gui", "client", "json", "base"):
    for folder, _, names in os.walk(os.path.join(src, top)):
        for name in sorted(names):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(folder, name)
            text = open(path, encoding="utf-8").read()
            wrapped = False  # whether the literal before the current one was
            last_end = None
            for m in token.finditer(text):
                t = m.group(0)
                if not t.startswith('"'):
                    continue
                before = text[last_end:m.start()] if last_end is not None else ""
                if last_end is not None and before.strip() == "":
                    inside = wrapped  # joined to the literal before
                else:
                    head = text[:m.start()].rstrip()
                    # _( and N_(, and both texts of ngettext(
                    inside = head.endswith(("_(", "ngettext(")) or (
                        head.endswith(",") and wrapped and plural.search(head) is not None)
                wrapped = inside
                last_end = m.end()
                body = t[1:-1]
                if not inside and german.search(body) and body not in allowed:
                    line = text.count("\n", 0, m.start()) + 1
                    found.append("%s:%d: %s" % (os.path.relpath(path, src), line, t))
for f in found:
    print(f)
sys.exit(1 if found else 0)
