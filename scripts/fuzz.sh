#!/usr/bin/env bash
# Runs each fuzz target on its checked-in seed corpus for a bounded time:
# scripts/fuzz.sh [SECONDS_PER_TARGET] (default 30). The targets are built in the sanitizer
# tree (build-asan, the "sanitize" preset), which the test command builds anyway.
# Prints one line a target on stdout, "PASS target: ..." or "FAIL target: ..."; the fuzzer's
# own output goes to stderr. New inputs go to a scratch directory, never into fuzz/corpus; a
# finding is kept in build-asan/findings and fails the script.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
tree="$root/build-asan"
targets=(reader_fuzz magkit_fuzz module_fuzz)

# Configured once (the test command has done it when it runs this); building is then a no-op
# when the targets are up to date.
if [ ! -f "$tree/build.ninja" ]; then cmake -S "$root" -B "$tree" --preset sanitize >&2; fi
cmake --build "$tree" -j "$(nproc)" --target "${targets[@]}" >&2

mkdir -p "$tree/findings"
status=0
for target in "${targets[@]}"; do
  scratch=$(mktemp -d)
  log="$tree/$target.log"
  echo "== $target for ${seconds}s" >&2
  # Inputs that once stopped the target are tried again with the seeds.
  seeds=("$root/fuzz/corpus/${target%_fuzz}")
  if [ -d "$root/fuzz/known_findings/${target%_fuzz}" ]; then
    seeds+=("$root/fuzz/known_findings/${target%_fuzz}")
  fi
  # The targets' own lines (run-time errors, module warnings) would drown the fuzzer's; its
  # own output and any crash report still come through. Leaks are the hostile suite's to find:
  # libFuzzer's leak check reruns inputs and halves the runs.
  if "$tree/fuzz/$target" -max_total_time="$seconds" -close_fd_mask=3 -detect_leaks=0 \
      -print_final_stats=1 -artifact_prefix="$tree/findings/$target-" \
      "$scratch" "${seeds[@]}" 2>"$log"; then
    runs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+)/\1/p' "$log")
    peak=$(sed -nE 's/^stat::peak_rss_mb: *([0-9]+)/\1/p' "$log")
    echo "PASS $target: ${runs:-?} runs in ${seconds} s, peak ${peak:-?} MB, no finding"
  else
    status=1
    tail -n 60 "$log" >&2
    kept=$(ls -t "$tree/findings/$target-"* 2>/dev/null | head -n 1)
    echo "FAIL $target: a finding${kept:+, kept in $kept} (log: $log)"
  fi
  rm -rf "$scratch"
done
exit $status
