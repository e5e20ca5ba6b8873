#!/usr/bin/env bash
# Builds the code twice and runs every test: the plain tree (gcc, as users build it) and the
# sanitizer tree (clang with AddressSanitizer and UBSan, where the fuzz targets are built too),
# then a bounded fuzz run and the web reader in chromium. Tests that open windows run under a
# virtual X server; audio uses SDL's dummy driver.
#
# The stages overlap where one waits and the other computes: the plain tree's tests (mostly
# windows and child processes, one at a time) run while the sanitizer tree builds, and the
# fuzz targets and the web reader's build and browser test run beside the sanitizer tree's
# tests. No test depends on an idle machine.
#
# Each stage ends with one line; the run ends with "N passed, N failed" and the names of what
# failed. The full output of every stage is kept in build-logs/.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# apt's lines are cut too, like every line of the normal output.
bash "$root/scripts/deps.sh" 2>&1 | cut -c1-200
[ "${PIPESTATUS[0]}" -eq 0 ] || exit 1

export SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

logs=$root/build-logs
rm -rf "$logs"
mkdir -p "$logs"
run_started=$SECONDS

# One line of at most 200 characters, whatever a tool printed.
say() { printf '%s\n' "$*" | cut -c1-200; }
# The last lines of a log, each cut to 200 characters.
show_tail() { tail -n "${2:-40}" "$1" | cut -c1-200; }
# What a stage counted, for the closing lines: STAGE passed N, STAGE failed NAME.
count_passed() { echo "passed $2" >>"$logs/$1.counts"; }
count_failed() { echo "failed $2" >>"$logs/$1.counts"; }
# The processor time a stage's commands took, in seconds, into $cpu (each stage runs in a
# subshell of its own, so this is that stage's alone): with the wall time it tells where the
# run's time goes. `times` reports the shell it runs in, so it is not called in a $(...).
cpu_used() {
  local file=$logs/.times.$BASHPID
  times >"$file"
  cpu=$(awk 'function s(t, p) { split(t, p, "m"); sub("s", "", p[2]); return p[1] * 60 + p[2] }
             NR == 2 { printf "%d", s($1) + s($2) }' "$file")
  rm -f "$file"
}

build() (
  local tree=$1 preset=$2 log=$logs/$1-build.log started=$SECONDS configured
  say "== $tree: building (preset $preset)"
  if ! cmake -S "$root" -B "$root/$tree" --preset "$preset" >"$log" 2>&1; then
    show_tail "$log"
    say "== $tree: configure failed (log: $log)"
    count_failed "$tree" "$tree: configure"
    return 1
  fi
  configured=$((SECONDS - started))
  if ! cmake --build "$root/$tree" -j "$(nproc)" >>"$log" 2>&1; then
    # The first errors, not the last lines of an interrupted build.
    grep -m 20 -A 8 -E 'error:|FAILED:' "$log" | cut -c1-200
    say "== $tree: build failed (log: $log)"
    count_failed "$tree" "$tree: build"
    return 1
  fi
  cpu_used
  say "== $tree: configured in ${configured} s, built in $((SECONDS - started - configured)) s" \
    "(processor $cpu s)"
)

# run_tests TREE: every ctest test of the tree.
run_tests() (
  local tree=$1 log=$logs/$1-tests.log started=$SECONDS summary bad total name
  say "== $tree: running the tests"
  # Twice as many tests as cores: most of them wait (windows in real time, child processes,
  # the music worker), and processor time is a third of their wall time.
  xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
    ctest --test-dir "$root/$tree" --output-on-failure -j "$(($(nproc) * 2))" >"$log" 2>&1
  # "N% tests passed, M tests failed out of T", then the failed ones as "  K - NAME (Failed)".
  summary=$(sed -nE 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1 \2/p' "$log")
  if [ -z "$summary" ]; then
    show_tail "$log"
    say "== $tree: ctest ended without a summary (log: $log)"
    count_failed "$tree-tests" "$tree: ctest"
    return
  fi
  read -r bad total <<<"$summary"
  count_passed "$tree-tests" $((total - bad))
  while read -r name; do
    count_failed "$tree-tests" "$tree: $name"
    # The failed test's own output, so that it can be read without opening the log.
    say "-- $tree: $name"
    awk -v n="$name" 'index($0, " Test ") && index($0, n) { on = 1; next }
                      on && /^ *[0-9]+\/[0-9]+ Test / { on = 0 }
                      on && !/^ +Start +[0-9]+: /' "$log" | tail -n 30 | cut -c1-200
  done < <(sed -nE '/The following tests FAILED/,$ s/^[[:space:]]+[0-9]+ - ([^ ]+).*/\1/p' "$log")
  cpu_used
  say "== $tree: $((total - bad)) passed, $bad failed in $((SECONDS - started)) s (processor $cpu s)"
)

# run_fuzz: each fuzz target for half a minute from the checked-in seeds.
run_fuzz() (
  local started=$SECONDS status line
  say "== fuzz: running each target for 30 s"
  bash "$root/scripts/fuzz.sh" 30 >"$logs/fuzz.out" 2>"$logs/fuzz.log"
  status=$?
  while read -r line; do
    case "$line" in
      "PASS "*) count_passed fuzz 1 ;;
      "FAIL "*) count_failed fuzz "fuzz: ${line#FAIL }" ;;
    esac
    say "   $line"
  done <"$logs/fuzz.out"
  if [ "$status" -ne 0 ] && ! grep -q '^FAIL ' "$logs/fuzz.out"; then
    show_tail "$logs/fuzz.log"
    count_failed fuzz "fuzz: scripts/fuzz.sh"
  fi
  cpu_used
  say "== fuzz: done in $((SECONDS - started)) s (processor $cpu s)"
)

# run_web: the web reader built with emscripten and driven in chromium against the plain
# tree's headless frames.
run_web() (
  local started=$SECONDS
  say "== web: building the web reader and testing it in chromium"
  if bash "$root/scripts/web_test.sh" >"$logs/web.log" 2>&1; then
    count_passed web 1
    cpu_used
    say "== web: 1 passed, 0 failed in $((SECONDS - started)) s (processor $cpu s)"
  else
    show_tail "$logs/web.log"
    count_failed web "web: scripts/web_test.sh"
    cpu_used
    say "== web: 0 passed, 1 failed in $((SECONDS - started)) s (processor $cpu s)"
  fi
)

if build build plain; then
  run_tests build &
  plain_tests=$!
  plain_built=1
fi
if build build-asan sanitize; then
  # The fuzz targets were built with the tree; fuzz.sh only runs them.
  run_fuzz &
  fuzz=$!
  if [ -n "${plain_built:-}" ]; then
    run_web &
    web=$!
  fi
  run_tests build-asan
  wait "$fuzz"
  [ -n "${web:-}" ] && wait "$web"
fi
[ -n "${plain_tests:-}" ] && wait "$plain_tests"

passed=$(cat "$logs"/*.counts 2>/dev/null | awk '$1 == "passed" { n += $2 } END { print n + 0 }')
failed=$(cat "$logs"/*.counts 2>/dev/null | grep -c '^failed ')
cpu_used
say "== whole run: $((SECONDS - run_started)) s (processor $cpu s); each stage's full output is in $logs"
say "$passed passed, $failed failed"
cat "$logs"/*.counts 2>/dev/null | sed -n 's/^failed /failed: /p' | cut -c1-200
[ "$failed" -eq 0 ]
