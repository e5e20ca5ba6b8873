#!/usr/bin/env bash
# Configures and builds one tree: scripts/build.sh [DIR [extra cmake args...]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-build}; shift || true
# A relative DIR lies in the repository, an absolute one where it says.
case "$dir" in
  /*) tree=$dir ;;
  *) tree=$root/$dir ;;
esac
cmake -S "$root" -B "$tree" -G Ninja "$@" >/dev/null
cmake --build "$tree" -j "$(nproc)"
