#!/usr/bin/env bash
# Builds what a run and an install need (the reader, magkit, the sample issue and the icons; no
# tests, no benchmarks), then opens the sample in the reader. Extra arguments go to magreader (for example
# --fullscreen or --scale 4). scripts/test.sh builds everything.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh" --run
cmake -S "$root" --preset plain >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target installable
issue="$root/build/sample-issue"
if [ ! -d "$issue" ]; then
  echo "The sample issue was not built; opening the reader in the current directory." >&2
  issue=$PWD
fi
echo "Opening the sample issue in magreader: the sound dialog asks one key per box" \
  "(a for the PC speaker, b for Sound Blaster, then b b b j: port 220, IRQ 7, DMA 1, 36000 Hz)." >&2
exec "$root/build/magreader" -C "$issue" "$@"
