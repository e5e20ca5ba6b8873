#!/usr/bin/env bash
# Builds SDL2 and libxmp for WebAssembly with Debian's emscripten, from Debian's own source
# packages, into build-web/deps/prefix: scripts/web_deps.sh BUILD_WEB_DIR. Debian's emscripten
# ships neither and its port cache is frozen, so -sUSE_SDL=2 is no way out. A second run finds
# the libraries built and does nothing. apt's lists for the source packages live in the tree too:
# nothing under /etc changes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:?usage: web_deps.sh BUILD_WEB_DIR}" && cd "$1" && pwd)
deps=$out/deps
prefix=$deps/prefix
if [ -f "$prefix/lib/libSDL2.a" ] && [ -f "$prefix/lib/libxmp.a" ]; then exit 0; fi
# emcc's optimizer runs on Debian's acorn.
export NODE_PATH=/usr/share/nodejs
jobs=$(nproc)

apt_dir=$deps/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts" "$deps/src"
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
printf 'deb-src http://deb.debian.org/debian %s main\ndeb-src http://deb.debian.org/debian %s-backports main\n' \
  "$codename" "$codename" >"$apt_dir/sources.list"
apt_opts=(-q -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts="$apt_dir/parts"
  -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" -o Debug::NoLocking=1
  -o APT::Sandbox::User=root)
apt-get "${apt_opts[@]}" update >&2

# Unpacks one source package into deps/src; prints the folder.
fetch() {
  local spec=$1 name=${1%%[=/]*}
  (cd "$deps/src" && apt-get "${apt_opts[@]}" source --download-only "$spec" >&2 &&
    dpkg-source -x --no-check "$(ls -t "${name}"_*.dsc | head -1)" >&2) || return 1
}
srcdir() { find "$deps/src" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | sort | tail -1; }

if [ ! -f "$prefix/lib/libSDL2.a" ]; then
  [ -n "$(srcdir libsdl2)" ] || fetch libsdl2
  sdl=$(srcdir libsdl2)
  # The answers of SDL's configure checks for the emscripten they were taken with.
  checks=()
  preset=$root/src/host/web/sdl2_checks_emscripten_$(emcc -dumpversion).cmake
  [[ "$sdl" == *libsdl2-2.26.5* ]] && [ -f "$preset" ] && checks=(-C "$preset")
  emcmake cmake "${checks[@]}" -S "$sdl" -B "$deps/build-sdl2" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF >&2
  cmake --build "$deps/build-sdl2" -j "$jobs" >&2
  cmake --install "$deps/build-sdl2" >&2
fi

if [ ! -f "$prefix/lib/libxmp.a" ]; then
  if [ -z "$(srcdir libxmp)" ]; then
    # The native build takes 4.6 from backports; where the mirror holds no source of it,
    # the release's own 4.5 is what Debian offers.
    if ! fetch "libxmp/$codename-backports"; then
      echo "web_deps.sh: libxmp's source is not on the mirror for $codename-backports;" \
        "building $codename's own libxmp" >&2
      fetch "libxmp/$codename"
    fi
  fi
  xmp=$(srcdir libxmp)
  rm -rf "$deps/build-xmp" && cp -a "$xmp" "$deps/build-xmp"
  # CFLAGS without configure's default -g: nothing debugs libxmp in the page, and debug
  # information is a third of its compile time.
  (cd "$deps/build-xmp" &&
    emconfigure ./configure --host=wasm32-unknown-emscripten --prefix="$prefix" \
      --enable-static --disable-shared CFLAGS=-O2 >&2 &&
    emmake make -j "$jobs" >&2 && emmake make install >&2)
fi
