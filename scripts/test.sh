#!/usr/bin/env bash
# Builds everything twice (plain, and with AddressSanitizer + UBSan) and runs every test in
# both trees. Tests that open windows run under a virtual X server; audio uses SDL's dummy driver.
# Then the fuzz targets, built with clang in a third tree, run for a bounded time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"

export SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

bash "$root/scripts/build.sh" build
bash "$root/scripts/build.sh" build-asan -DMAG_SANITIZE=ON -DMAG_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug

status=0
for tree in build build-asan; do
  echo "== tests in $tree" >&2
  xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
    ctest --test-dir "$root/$tree" --output-on-failure -j "$(nproc)" || status=1
done

# A bounded fuzz run (half a minute a target) in its own clang tree, from the checked-in seeds.
echo "== fuzz targets" >&2
bash "$root/scripts/fuzz.sh" 30 || status=1
exit $status
