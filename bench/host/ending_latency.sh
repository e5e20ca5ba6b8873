#!/usr/bin/env bash
# How fast the reader ends when told to from outside: runs the ending tests (the real reader on
# the sample issue, ended by its close button, a destroyed window or SIGTERM at a random moment
# of each phase) ROUNDS times under a virtual X server and prints, per phase and kind of
# ending, the milliseconds from the ending to the process's exit and to SDL's teardown
# (median and worst). The goal is 100 ms; the test itself only holds the reader to ten times
# that, so that a busy machine cannot fail it. A benchmark: it prints figures, it never fails
# on them.
#
#   bench/host/ending_latency.sh [--build DIR] [--rounds N]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build
rounds=5
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    *) echo "usage: $0 [--build DIR] [--rounds N]" >&2; exit 2 ;;
  esac
done
tests=$build/tests/host/ending_anywhere_tests
[ -x "$tests" ] || { echo "$tests is not built (bash scripts/build.sh build)" >&2; exit 1; }

out=$(mktemp)
trap 'rm -f "$out"' EXIT
for ((i = 1; i <= rounds; i++)); do
  SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$tests" \
    >>"$out" 2>&1 || echo "round $i: a test failed (its output is below)" >&2
done
grep -E 'Failure|FAILED' "$out" | head -n 20 >&2 || true

# Lines such as "menu, SIGTERM, at +412 ms: exit seen after 41.2 ms, ..., SDL down after 39 ms".
awk -v rounds="$rounds" '
  /: exit seen after / {
    split($0, head, ", at \\+")
    key = head[1]
    match($0, /exit seen after [0-9.]+/); exit_ms = substr($0, RSTART + 16, RLENGTH - 16) + 0
    sdl_ms = -1
    if (match($0, /SDL down after [0-9.]+/)) sdl_ms = substr($0, RSTART + 15, RLENGTH - 15) + 0
    n[key]++; exits[key, n[key]] = exit_ms; sdls[key, n[key]] = sdl_ms
  }
  function median(arr, key, count,   i, j, t, v) {
    for (i = 1; i <= count; i++) v[i] = arr[key, i]
    for (i = 2; i <= count; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return v[int((count + 1) / 2)]
  }
  function worst(arr, key, count,   i, w) {
    w = arr[key, 1]; for (i = 2; i <= count; i++) if (arr[key, i] > w) w = arr[key, i]; return w
  }
  END {
    printf "%-48s %5s %14s %14s\n", "phase, ending", "runs", "exit ms (med/max)", "SDL down ms (med/max)"
    for (k in n) printf "%-48s %5d %7.1f /%6.1f %7.1f /%6.1f\n", k, n[k],
      median(exits, k, n[k]), worst(exits, k, n[k]), median(sdls, k, n[k]), worst(sdls, k, n[k])
  }' "$out" | sort
