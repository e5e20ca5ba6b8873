#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing; with --run,
# only those the programs need. Safe to run again: it installs nothing when everything is there.
set -euo pipefail

# What a build of the programs needs (the configure step also looks for the test libraries).
run_packages=(
  g++ cmake ninja-build pkg-config
  libsdl2-dev libxmp-dev libspng-dev libtomlplusplus-dev libcli11-dev libx11-dev
  console-setup-linux zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
)
# What the tests need besides.
test_packages=(
  # the fuzz targets (clang and its libFuzzer runtime) and the watch over a run's file operations
  clang libclang-rt-14-dev strace
  # GNU time: the peak memory of magkit on hostile input
  time
  xvfb xauth xdotool x11-utils x11-xkb-utils imagemagick
  # the Debian package (dpkg-shlibdeps finds its dependencies) and the checks of what it holds
  dpkg-dev file desktop-file-utils man-db groff-base
  # magkit export's pages opened in a real browser, headless
  chromium
)
packages=("${run_packages[@]}")
# scripts/deps.sh --run: only what a build and a run need (the run command's quick start).
if [ "${1:-}" != "--run" ]; then packages+=("${test_packages[@]}"); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q >&2
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
