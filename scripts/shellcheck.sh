#!/usr/bin/env bash
# Runs shellcheck at warning level over every shell script of the source
# tree: the *.sh files, .ci/run, and every other file whose first line
# starts it with sh or bash; the build folders and .git are left out.
# Fails on any finding, naming the file and line.  Without shellcheck
# (scripts/deps.sh test installs it) it ends with 77, which ctest reports
# as skipped.
#
# Usage: bash scripts/shellcheck.sh [source folder]   (default: this tree)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}

if ! command -v shellcheck >/dev/null 2>&1; then
  echo "shellcheck is not installed (scripts/deps.sh test)"
  exit 77
fi

scripts=()
while IFS= read -r -d '' f; do
  case $f in
  *.sh) scripts+=("$f") ;;
  *)
    if head -n 1 "$f" 2>/dev/null | grep -qE '^#!(/usr)?/bin/(env +)?(ba|da)?sh( |$)'; then
      scripts+=("$f")
    fi
    ;;
  esac
done < <(find "$root" \( -path "$root/.git" -o -path "$root/build*" \) -prune -o -type f -print0)

if [ "${#scripts[@]}" -eq 0 ]; then
  echo "shellcheck: no shell script found under $root"
  exit 1
fi
shellcheck -S warning "${scripts[@]}"
echo "shellcheck: ${#scripts[@]} scripts, no warning"
