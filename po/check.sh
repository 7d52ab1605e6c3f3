#!/usr/bin/env bash
# The catalogue check: every shown text of the sources (_() and N_()) has
# its English in po/en.po, no English entry is fuzzy or empty, every
# catalogue of po/LINGUAS passes msgfmt --check (its %-figures match the
# German's, its header is complete), and no German text of the sources
# stands outside _() and N_() but those po/not-shown.txt names.  On failure it prints what to add and
# where.
#     bash po/check.sh <source folder>
set -euo pipefail
src=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tolkara-po-XXXXXX")
trap 'rm -rf "$work"' EXIT

bash "$src/po/template.sh" "$src" "$work/tolkara.pot"

failed=0
for lang in $(grep -v '^#' "$src/po/LINGUAS"); do
  po="$src/po/$lang.po"
  if [ ! -f "$po" ]; then
    echo "po/LINGUAS names \"$lang\", but po/$lang.po is missing."
    failed=1
    continue
  fi
  # The catalogue as the template sees it: its flags (c-format) come from
  # the sources, so a hand-written entry is checked like the others.
  # (msgmerge marks an entry whose %-figures do not match the German's
  # fuzzy.)
  msgmerge --quiet --no-fuzzy-matching --no-wrap --force-po -o "$work/$lang.merged.po" "$po" "$work/tolkara.pot"
  if ! msgfmt --check -o /dev/null "$po" 2>"$work/$lang.msgfmt"; then
    echo "po/$lang.po does not pass msgfmt --check:"
    cat "$work/$lang.msgfmt"
    echo
    failed=1
  fi
done

# English is complete: no shown text without it.
msgattrib --untranslated --no-obsolete --no-wrap --force-po -o "$work/missing.po" "$work/en.merged.po"
msgattrib --only-fuzzy --no-obsolete --no-wrap --force-po -o "$work/fuzzy.po" "$work/en.merged.po"
# Each file's entries, its header left out.
entries() { grep '^msgid ' "$1" | grep -vc '^msgid ""$' || true; }
n=$(entries "$work/missing.po")
if [ "$n" -gt 0 ]; then
  cat <<MSG
po/en.po has no English for $n shown text(s) of the sources (where each
stands is on its #: line).  Add each entry below to po/en.po, with the
English in its msgstr; keep the msgid exactly as the German stands in the
source, and the %-figures in the same order:

MSG
  sed -n '/^#:/,$p' "$work/missing.po" | sed 's/^msgstr ""$/msgstr "<English>"/'
  cat <<'MSG'

Or let the build add them to po/en.po with an empty msgstr to fill in:
    cmake --build build --target update-po
A text that is not shown (a DEBUG trace, a word of the service's
protocol) is not wrapped in _() at all.

MSG
  failed=1
fi
if [ "$(entries "$work/fuzzy.po")" -gt 0 ]; then
  cat <<'MSG'
po/en.po has fuzzy entries: a guess nobody checked, or an English whose
%-figures do not match the German's (the same conversions in the same
order).  Mend the English of each, then remove "fuzzy" from its "#," line
(and any "#| msgid" lines):

MSG
  sed -n '/^#[,:|]/,$p' "$work/fuzzy.po"
  echo
  failed=1
fi
# A German text that is not looked up at all: no catalogue can give it.
if ! python3 "$src/po/unwrapped.py" "$src" >"$work/unwrapped"; then
  cat <<'MSG'
These German texts of the sources are not looked up in the catalogue.
Write each shown text as _("...") (or N_("...") in a table that is shown
through _()) and give it its English in po/en.po; a text that is never
shown (a DEBUG trace) goes into po/not-shown.txt instead:

MSG
  cat "$work/unwrapped"
  echo
  failed=1
fi
if [ "$failed" = 0 ]; then
  echo "The catalogues cover every shown text."
fi
exit "$failed"
