#!/usr/bin/env bash
# Builds the fuzz targets in their own clang tree (build-fuzz) and runs each on its checked-in
# seed corpus for a bounded time: scripts/fuzz.sh [SECONDS_PER_TARGET] (default 30).
# New inputs go to a scratch directory, never into fuzz/corpus; a finding is kept in
# build-fuzz/findings and fails the script.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
tree="$root/build-fuzz"

CC=clang CXX=clang++ cmake -S "$root" -B "$tree" -G Ninja -DMAG_FUZZ=ON -DMAG_BENCHMARKS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$tree" -j "$(nproc)" --target reader_fuzz magkit_fuzz module_fuzz

mkdir -p "$tree/findings"
status=0
for target in reader_fuzz magkit_fuzz module_fuzz; do
  scratch=$(mktemp -d)
  echo "== $target for ${seconds}s" >&2
  # The targets' own lines (run-time errors, module warnings) would drown the fuzzer's; its
  # own output and any crash report still come through. Leaks are the hostile suite's to find:
  # libFuzzer's leak check reruns inputs and halves the runs.
  if ! "$tree/fuzz/$target" -max_total_time="$seconds" -close_fd_mask=3 -detect_leaks=0 \
      -print_final_stats=1 -artifact_prefix="$tree/findings/$target-" \
      "$scratch" "$root/fuzz/corpus/${target%_fuzz}" 2>"$tree/$target.log"; then
    status=1
    tail -n 60 "$tree/$target.log" >&2
  fi
  grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$tree/$target.log" >&2 || true
  rm -rf "$scratch"
done
exit $status
