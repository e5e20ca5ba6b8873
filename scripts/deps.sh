#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing; with --run,
# only those the programs need. Safe to run again: it installs nothing when everything is there.
# libxmp comes from the release's backports suite (4.6 fixes loader crashes that 4.5 has), which
# is added as one sources entry when it is not there yet; nothing else of apt's set-up changes.
set -euo pipefail

# What a build of the programs needs (the configure step also looks for the test libraries).
run_packages=(
  g++ cmake ninja-build pkg-config
  libsdl2-dev libspng-dev libtomlplusplus-dev libcli11-dev libx11-dev libseccomp-dev
  console-setup-linux zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
)
# From bookworm-backports, at the version the build asks for.
backports_packages=(libxmp-dev)
backports_min_version=4.6
# What the tests need besides.
test_packages=(
  # the fuzz targets and the sanitizer tree (clang and its libFuzzer runtime) and the watch
  # over a run's file operations
  clang libclang-rt-14-dev lld strace
  # GNU time: the peak memory of magkit on hostile input
  time
  xvfb xauth xdotool x11-utils x11-xkb-utils imagemagick
  # the X core fonts that the message box of magreader --show-ending draws with
  xfonts-base
  # the Debian package (dpkg-shlibdeps finds its dependencies) and the checks of what it holds
  dpkg-dev file desktop-file-utils man-db groff-base lintian
  # magkit export's pages opened in a real browser, headless
  chromium
  # the web reader: WebAssembly, and the source packages of SDL2 and libxmp it builds
  emscripten
)
packages=("${run_packages[@]}")
# scripts/deps.sh --run: only what a build and a run need (the run command's quick start).
if [ "${1:-}" != "--run" ]; then packages+=("${test_packages[@]}"); fi

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}
new_enough() {
  local version
  version=$(dpkg-query -W -f='${Version}' "$1" 2>/dev/null) || return 1
  installed "$1" && dpkg --compare-versions "$version" ge "$backports_min_version"
}

missing=()
for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
missing_backports=()
for p in "${backports_packages[@]}"; do new_enough "$p" || missing_backports+=("$p"); done
[ ${#missing[@]} -eq 0 ] && [ ${#missing_backports[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# Another apt-get (an unattended upgrade, a second set-up) may hold the lock: wait for it.
apt=($sudo apt-get -q -o DPkg::Lock::Timeout=600)

if [ ${#missing_backports[@]} -gt 0 ]; then
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  list=/etc/apt/sources.list.d/$codename-backports.sources
  if [ -n "$codename" ] && ! grep -rqs "$codename-backports" /etc/apt/sources.list /etc/apt/sources.list.d/; then
    echo "Adding $codename-backports to apt's sources ($list)" >&2
    printf 'Types: deb\nURIs: http://deb.debian.org/debian\nSuites: %s-backports\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "$codename" | $sudo tee "$list" >/dev/null
  fi
fi

echo "Installing: ${missing[*]} ${missing_backports[*]}" >&2
"${apt[@]}" update >&2
if [ ${#missing[@]} -gt 0 ]; then
  "${apt[@]}" install -y --no-install-recommends "${missing[@]}" >&2
fi
if [ ${#missing_backports[@]} -gt 0 ]; then
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  "${apt[@]}" install -y --no-install-recommends -t "$codename-backports" "${missing_backports[@]}" >&2
fi
