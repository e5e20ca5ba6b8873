#!/usr/bin/env bash
# The test command on a busy machine: clones the repository's HEAD afresh, keeps every core
# busy with stress-ng (one CPU hog a core, at normal priority), and runs scripts/test.sh in the
# clone RUNS times in a row (default 3), printing each run's closing lines and wall time. It
# shows that no test depends on an idle machine; a figure, not a test.
#
#   bench/load/test_under_load.sh [RUNS] [--keep]
#
# --keep leaves the clone (its build-logs/ hold each stage's full output) for a look.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=3
keep=0
for arg in "$@"; do
  case "$arg" in
    --keep) keep=1 ;;
    [0-9]*) runs=$arg ;;
    *) echo "usage: $0 [RUNS] [--keep]" >&2; exit 2 ;;
  esac
done
command -v stress-ng >/dev/null || { echo "needs stress-ng (apt-get install stress-ng)" >&2; exit 1; }

clone=$(mktemp -d /tmp/magreader-under-load.XXXXXX)
git clone -q "$root" "$clone/src" || exit 1
stress-ng --cpu "$(nproc)" --timeout 0 --quiet &
stress=$!
cleanup() {
  kill "$stress" 2>/dev/null
  wait "$stress" 2>/dev/null
  [ "$keep" -eq 1 ] || rm -rf "$clone"
}
trap cleanup EXIT

status=0
for ((i = 1; i <= runs; i++)); do
  started=$SECONDS
  # A fresh clone each time: nothing of the previous run's trees is reused.
  rm -rf "$clone/src/build" "$clone/src/build-asan" "$clone/src/build-web" "$clone/src/build-logs"
  CI=true bash "$clone/src/scripts/test.sh" </dev/null >"$clone/run-$i.log" 2>&1
  code=$?
  [ "$code" -eq 0 ] || status=1
  echo "run $i of $runs under load: exit $code in $((SECONDS - started)) s"
  sed -n '/^== whole run/,$p' "$clone/run-$i.log" | sed 's/^/  /'
done
[ "$keep" -eq 1 ] && echo "the clone and its logs: $clone"
exit $status
