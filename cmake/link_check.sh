#!/usr/bin/env bash
# The link of one layer's link check (tolkara_link_check in the top
# CMakeLists.txt runs it as the link's launcher):
#
#   link_check.sh <layer> <archives list> -- <the link command ...>
#
# runs the link; when it fails, it names for each undefined symbol the
# layer whose library defines it, beside the linker's own words:
#
#   base/utf8text.cpp:12: base calls `LangCollection(bool)', defined in
#   client (base may not call client)
#
# The list holds one line a layer, lowest first: its name and its
# library's path.  The link's status is kept.
set -u
layer=$1
list=$2
shift 3

out=$("$@" 2>&1)
status=$?
[ -n "$out" ] && printf '%s\n' "$out" >&2
[ "$status" -eq 0 ] && exit 0

# The symbol names as GNU ld ("undefined reference to `f(int)'") and lld
# ("undefined symbol: f(int)") print them, each with the place it was
# called from when the linker names one.
named=0
while IFS= read -r line; do
  sym=""
  case $line in
    *"undefined reference to \`"*)
      sym=${line#*undefined reference to \`}; sym=${sym%\'*} ;;
    *"undefined symbol: "*)
      sym=${line#*undefined symbol: } ;;
    *) continue ;;
  esac
  [ -n "$sym" ] || continue
  where=${line%%: undefined*}
  where=${where##*/ld: }
  owner=""
  while read -r candidate archive; do
    [ -f "$archive" ] || continue
    if nm -C --defined-only "$archive" 2>/dev/null \
        | sed -n 's/^[0-9a-fA-F]* [A-Za-z] //p' | grep -Fxq -- "$sym"; then
      owner=$candidate
    fi
  done < "$list"
  if [ -n "$owner" ] && [ "$owner" != "$layer" ]; then
    printf '%s: %s calls `%s'"'"', defined in %s (%s may not call %s)\n' \
      "$where" "$layer" "$sym" "$owner" "$layer" "$owner" >&2
  else
    printf '%s: %s calls `%s'"'"', which no layer defines\n' "$where" "$layer" "$sym" >&2
  fi
  named=1
done <<< "$out"
[ "$named" -eq 1 ] || echo "link check of $layer failed" >&2
exit "$status"
