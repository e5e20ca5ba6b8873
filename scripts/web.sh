#!/usr/bin/env bash
# Builds the reader for the browser into build-web/ and, given an issue folder, writes a folder
# any static web server can serve: the page, the reader's .js and .wasm, and the issue's files.
#   scripts/web.sh                 builds the reader only
#   scripts/web.sh DIR [OUT]       and writes the site for DIR to OUT (default build-web/site)
#   scripts/web.sh --serve DIR     and serves it on 127.0.0.1, printing the address
# SDL2 and libxmp are built once a machine from Debian's source packages and copied into
# build-web/deps (scripts/web_deps.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
serve=0
if [ "${1:-}" = "--serve" ]; then serve=1; shift; fi
issue=${1:-}
out=${2:-$root/build-web/site}
if [ $serve = 1 ] && [ -z "$issue" ]; then
  echo "web.sh: --serve needs an issue folder" >&2
  exit 2
fi
if [ -n "$issue" ] && [ ! -d "$issue" ]; then
  echo "web.sh: $issue: no such folder" >&2
  exit 2
fi
web=$root/build-web
mkdir -p "$web"
# emcc's optimizer runs on Debian's acorn.
export NODE_PATH=/usr/share/nodejs

bash "$root/scripts/web_deps.sh" "$web"

# The text font is made by a program that runs here, at build time, as in the native build.
font_gen=$root/src/host/sdl/font_gen.cpp
font=$web/cp437_font.cpp
if [ ! -f "$font" ] || [ "$font_gen" -nt "$font" ]; then
  c++ -std=c++20 -O1 -I"$root/src" "$font_gen" -lz -o "$web/mag_font_gen"
  "$web/mag_font_gen" "$font.new" /usr/share/consolefonts/FullGreek-VGA16.psf.gz \
    /usr/share/consolefonts/Uni2-VGA16.psf.gz
  mv "$font.new" "$font"
fi

# So is the list of an issue's files that the page fetches while the reader still loads.
names_gen=$root/src/host/web/issue_names_gen.cpp
names=$web/issue_files.js
if [ ! -f "$names" ] || [ "$names_gen" -nt "$names" ] || [ "$root/src/format/issue_files.h" -nt "$names" ]; then
  c++ -std=c++20 -O1 -I"$root/src" "$names_gen" -o "$web/mag_issue_names_gen"
  "$web/mag_issue_names_gen" "$names"
fi

emcmake cmake -S "$root" -B "$web/reader" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DMAG_WEB_PREFIX="$web/deps/prefix" -DMAG_FONT_CPP="$font" >/dev/null
cmake --build "$web/reader" -j "$(nproc)" --target magreader_web >&2

# The reader's files in one folder, for a site and for magkit export --web.
mkdir -p "$web/kit"
cp "$root/src/host/web/page/index.html" "$root/src/host/web/page/issue_path.js" "$names" \
  "$web/reader/magreader.js" "$web/reader/magreader.wasm" "$web/kit/"

[ -n "$issue" ] || exit 0
mkdir -p "$out"
cp "$web/kit/"* "$out/"
# The issue's files as they are: the page asks for each by the reader's name, in the forms
# DOS disks wrote it.
find "$issue" -maxdepth 1 -type f ! -name '.*' -exec cp -p {} "$out/" \;
echo "web.sh: the site is in $out" >&2

[ $serve = 1 ] || exit 0
echo "web.sh: serving the web reader of $issue at the address below (Ctrl+C ends it)" >&2
exec python3 "$root/scripts/serve_site.py" "$out"
