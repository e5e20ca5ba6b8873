#!/usr/bin/env bash
# Builds SDL2 and libxmp for WebAssembly with Debian's emscripten, from Debian's own source
# packages: scripts/web_deps.sh BUILD_WEB_DIR. Debian's emscripten ships neither and its port
# cache is frozen, so -sUSE_SDL=2 is no way out. apt's lists for the source packages live beside
# the build: nothing under /etc changes.
#
# Like emscripten's own port cache, the libraries are built once a machine, not once a clone:
# into $MAG_WEB_DEPS_CACHE (default ~/.cache/magreader/web-deps), in a folder named by the
# emscripten version and a digest of this recipe, so another compiler or another recipe builds
# anew. The tree keeps a copy in BUILD_WEB_DIR/deps/prefix, named by the same key: a run that
# finds it does nothing, and the tree builds on without the cache. Runs at the same time wait
# for each other, and a build that fails leaves nothing behind.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:?usage: web_deps.sh BUILD_WEB_DIR}" && cd "$1" && pwd)
# emcc's optimizer runs on Debian's acorn.
export NODE_PATH=/usr/share/nodejs
jobs=$(nproc)
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
cache=${MAG_WEB_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/magreader/web-deps}
recipe=$(cat "$0" "$root"/src/host/web/sdl2_checks_emscripten_*.cmake | sha256sum | cut -c1-12)
key=emscripten-$(emcc -dumpversion)-$codename-$recipe
if [ "$(cat "$out/deps/key" 2>/dev/null)" = "$key" ] && [ -f "$out/deps/prefix/lib/libSDL2.a" ] &&
  [ -f "$out/deps/prefix/lib/libxmp.a" ]; then
  exit 0
fi
# The cache's libraries, copied into the tree.
place() {
  rm -rf "$out/deps"
  mkdir -p "$out/deps"
  cp -a "$cache/$key/prefix" "$cache/$key/sources" "$out/deps/"
  echo "$key" >"$out/deps/key"
}
mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9
if [ -f "$cache/$key/prefix/lib/libSDL2.a" ] && [ -f "$cache/$key/prefix/lib/libxmp.a" ]; then
  place
  exit 0
fi
deps=$cache/$key.partial
rm -rf "$deps"
mkdir -p "$deps"
trap 'rm -rf "$deps"' EXIT
# The reader's build takes only the libraries and headers, so the folder can move when done.
prefix=$deps/prefix

apt_dir=$deps/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts" "$deps/src"
printf 'deb-src http://deb.debian.org/debian %s main\ndeb-src http://deb.debian.org/debian %s-backports main\n' \
  "$codename" "$codename" >"$apt_dir/sources.list"
apt_opts=(-q -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts="$apt_dir/parts"
  -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" -o Debug::NoLocking=1
  -o APT::Sandbox::User=root)
apt-get "${apt_opts[@]}" update >&2

# Unpacks one source package into deps/src.
fetch() {
  local spec=$1 name=${1%%[=/]*}
  (cd "$deps/src" && apt-get "${apt_opts[@]}" source --download-only "$spec" >&2 &&
    dpkg-source -x --no-check "$(ls -t "${name}"_*.dsc | head -1)" >&2) || return 1
}
srcdir() { find "$deps/src" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | sort | tail -1; }

fetch libsdl2
sdl=$(srcdir libsdl2)
# The answers of SDL's configure checks for the emscripten they were taken with.
checks=()
preset=$root/src/host/web/sdl2_checks_emscripten_$(emcc -dumpversion).cmake
[[ "$sdl" == *libsdl2-2.26.5* ]] && [ -f "$preset" ] && checks=(-C "$preset")
emcmake cmake "${checks[@]}" -S "$sdl" -B "$deps/build-sdl2" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF >&2
cmake --build "$deps/build-sdl2" -j "$jobs" >&2
cmake --install "$deps/build-sdl2" >&2

# The native build takes 4.6 from backports; where the mirror holds no source of it, the
# release's own 4.5 is what Debian offers.
if ! fetch "libxmp/$codename-backports"; then
  echo "web_deps.sh: libxmp's source is not on the mirror for $codename-backports;" \
    "building $codename's own libxmp" >&2
  fetch "libxmp/$codename"
fi
xmp=$(srcdir libxmp)
# CFLAGS without configure's default -g: nothing debugs libxmp in the page, and debug
# information is a third of its compile time.
(cd "$xmp" &&
  emconfigure ./configure --host=wasm32-unknown-emscripten --prefix="$prefix" \
    --enable-static --disable-shared CFLAGS=-O2 >&2 &&
  emmake make -j "$jobs" >&2 && emmake make install >&2)

# What was built from which source, for whoever wonders what the page links.
(cd "$deps/src" && ls -- *.dsc) >"$deps/sources"
# Only the libraries and what says where they came from are kept.
rm -rf "$deps/src" "$deps/apt" "$deps/build-sdl2"
rm -rf "${cache:?}/$key"
mv "$deps" "$cache/$key"
trap - EXIT
place
