#!/usr/bin/env bash
# Builds the reader and the sample issue, then opens the sample in the reader.
# Extra arguments go to magreader (for example --fullscreen or --scale 4).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"
bash "$root/scripts/build.sh" build
issue="$root/build/sample-issue"
if [ ! -d "$issue" ]; then
  echo "The sample issue was not built; opening the reader in the current directory." >&2
  issue=$PWD
fi
exec "$root/build/magreader" -C "$issue" "$@"
