#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (-fsanitize=fuzzer,
# address,undefined) in a build folder of their own and runs them side by
# side, each one:
# first over its regression inputs (fuzz/regressions/<target>/, every
# input once), then for a bounded time from its seed corpus
# (fuzz/corpus/<target>/).  Fails on any crash, sanitizer report, leak or
# broken invariant; the input that caused it is left as
# <build>/artifacts/<target>-crash-... (keep it under fuzz/regressions/).
#
# New inputs that the fuzzer finds go to <build>/corpus/<target>/, never
# into the repository's seed corpus.
#
# fuzz/<name>.options holds further libFuzzer flags of one target (such
# as a larger -max_len).  Seeds too large to keep in the repository are
# made here, into <build>/seeds/<target>/: for the translate reply one
# beyond the reply buffer's first size (the growing read) and one beyond
# TRANS_REPLY_MAX (its cap).
#
# Usage: bash scripts/fuzz.sh [target ...]     (default: every target)
#   FUZZ_SECONDS    seconds of fuzzing per target (default 60)
#   FUZZ_BUILD_DIR  build folder (default build-fuzz)
#   FUZZ_JOBS       parallel build jobs (default: nproc)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=${FUZZ_SECONDS:-60}
build=${FUZZ_BUILD_DIR:-build-fuzz}
jobs=${FUZZ_JOBS:-$(nproc)}

cmake -S fuzz -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j"$jobs"

if [ "$#" -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for src in fuzz/fuzz_*.cpp; do
    targets+=("$(basename "$src" .cpp)")
  done
fi

# The fuzz targets set up their own private settings folder and T:.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

# Large seeds of the translate reply: real replies whose text is a little
# over 70000 bytes (more than the reply buffer's first size), and over the
# 128 KiB the reader takes at most, by 16 KiB.
big="$build/seeds/fuzz_translate_reply"
mkdir -p "$big"
python3 - "$big" <<'PY'
import sys, os
d = sys.argv[1]
def reply(n):
    head = b'{"translations":[{"detected_source_language":"DE","text":"'
    unit = b"Hallo Welt \\n "  # whole units: no escape is cut in two
    return head + unit * (n // len(unit) + 1) + b'"}]}'
for name, n in (("grow_70k", 70000), ("over_cap_128k", 128 * 1024 + 16384)):
    p = os.path.join(d, name)
    if not os.path.exists(p):
        with open(p, "wb") as f:
            f.write(reply(n))
PY

# One target: its regression inputs, then its seconds of fuzzing.  Prints
# what it has to say; fails when the target found a fault.
fuzz_one() {
  local t=$1 bin="$build/$1" name=${1#fuzz_}
  [ -x "$bin" ] || { echo "fuzz: no target $t"; return 1; }
  local dict=() opts=() seeds=()
  [ -f "fuzz/$name.dict" ] && dict=(-dict="fuzz/$name.dict")
  [ -f "fuzz/$name.options" ] && read -r -a opts < "fuzz/$name.options"
  [ -d "$build/seeds/$t" ] && seeds=("$build/seeds/$t")

  local reg="fuzz/regressions/$t"
  if [ -d "$reg" ] && [ -n "$(ls -A "$reg")" ]; then
    echo "== $t: regression inputs"
    if ! "$bin" -runs=1 "$reg"/* >"$build/artifacts/$t.regress.log" 2>&1; then
      echo "fuzz: $t fails on a regression input:"
      grep -E 'Running:|ERROR|SUMMARY|invariant|#[0-9]+ 0x' "$build/artifacts/$t.regress.log" | head -30
      return 1
    fi
  fi

  echo "== $t: ${seconds}s from fuzz/corpus/$t"
  local work="$build/corpus/$t"
  mkdir -p "$work"
  if ! "$bin" "${dict[@]}" "${opts[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 \
       -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" \
       "$work" "fuzz/corpus/$t" "${seeds[@]}" >"$build/artifacts/$t.log" 2>&1; then
    echo "fuzz: $t found a fault:"
    grep -E 'ERROR|SUMMARY|invariant|Test unit written|#[0-9]+ 0x' "$build/artifacts/$t.log" | head -30
    return 1
  fi
  grep -E '^stat::number_of_executed_units|^Done' "$build/artifacts/$t.log" | tr '\n' ' '
  echo
}

# The targets run side by side, each for its own seconds (one process
# each: a target's time is its own, not shared), so the whole takes about
# one target's time where there are cores for all of them.  Each one's
# report is printed after all have ended, in order.
mkdir -p "$build/artifacts"
pids=()
for t in "${targets[@]}"; do
  fuzz_one "$t" >"$build/artifacts/$t.report" 2>&1 &
  pids+=("$!")
done
failed=()
for i in "${!targets[@]}"; do
  wait "${pids[$i]}" || failed+=("${targets[$i]}")
  cat "$build/artifacts/${targets[$i]}.report"
done

if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzz: faults in: ${failed[*]} (inputs and logs in $root/$build/artifacts/)"
  exit 1
fi
echo "fuzz: no fault in ${#targets[@]} target(s), ${seconds}s each, side by side"
