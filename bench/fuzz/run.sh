#!/usr/bin/env bash
# The long fuzz run: bench/fuzz/run.sh [READER_SECONDS] [MAGKIT_SECONDS] (defaults 1800 each).
# Builds the clang tree as scripts/fuzz.sh does, runs each target from the checked-in seeds with
# a working corpus kept in build-fuzz/corpus (so the next run goes on from there), and reports
# per target: executions, their rate, coverage (edges and features), corpus size, peak memory
# and findings. A figure, not a pass or fail; findings are kept in build-fuzz/findings.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
tree="$root/build-fuzz"
reader_seconds=${1:-1800}
magkit_seconds=${2:-1800}

CC=clang CXX=clang++ cmake -S "$root" -B "$tree" -G Ninja -DMAG_FUZZ=ON -DMAG_BENCHMARKS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
cmake --build "$tree" -j "$(nproc)" --target reader_fuzz magkit_fuzz module_fuzz >/dev/null || exit 1
mkdir -p "$tree/findings"

total=0
for target in reader_fuzz magkit_fuzz module_fuzz; do
  seconds=$reader_seconds
  [ "$target" = magkit_fuzz ] && seconds=$magkit_seconds
  [ "$seconds" -gt 0 ] || continue
  corpus="$tree/corpus/$target"
  mkdir -p "$corpus"
  log="$tree/$target-long.log"
  before=$(ls "$tree/findings" | grep -cE "^$target-(crash|leak|timeout|oom)-" || true)
  # Keep going after a finding, so one run reports them all.
  "$tree/fuzz/$target" -max_total_time="$seconds" -close_fd_mask=3 -detect_leaks=0 \
    -print_final_stats=1 -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -artifact_prefix="$tree/findings/$target-" "$corpus" "$root/fuzz/corpus/${target%_fuzz}" \
    >"$log" 2>&1
  after=$(ls "$tree/findings" | grep -cE "^$target-(crash|leak|timeout|oom)-" || true)
  runs=$(grep -oE '^#[0-9]+' "$log" | tail -n 1 | tr -d '#')
  [ -n "$runs" ] || runs=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' | tail -n 1)
  line=$(grep -E '^#[0-9]+' "$log" | tail -n 1)
  cov=$(echo "$line" | grep -oE 'cov: [0-9]+' | grep -oE '[0-9]+')
  ft=$(echo "$line" | grep -oE 'ft: [0-9]+' | grep -oE '[0-9]+')
  corp=$(echo "$line" | grep -oE 'corp: [0-9]+' | grep -oE '[0-9]+')
  faults=$(echo "$line" | grep -oE 'oom/timeout/crash: [0-9/]+' | grep -oE '[0-9/]+$')
  printf '%-12s %5ds  executions %10s (%s/s)  edges %6s  features %7s  corpus %6s  oom/timeout/crash %s  findings %d\n' \
    "$target" "$seconds" "${runs:-0}" "$(( ${runs:-0} / seconds ))" "${cov:-?}" "${ft:-?}" "${corp:-?}" "${faults:-?}" \
    "$(( after - before ))"
  total=$(( total + ${runs:-0} ))
done
echo "executions over both targets: $total"
