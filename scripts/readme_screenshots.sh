#!/usr/bin/env bash
# Remakes the README's screenshots (docs/screenshots/) with magkit export from the sample issue:
# the title, the menu with a description, and an article page, as a 4:3 monitor shows them.
# usage: bash scripts/readme_screenshots.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
cmake --build "$build" --target magkit sample-issue

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$build/magkit" export --quiet "$build/sample-issue" "$tmp/export"

shots="$root/docs/screenshots"
mkdir -p "$shots"
cp "$tmp/export/screens/title-large.png" "$shots/title.png"
cp "$tmp/export/screens/description-c-large.png" "$shots/menu.png"
cp "$tmp/export/screens/article-a-1-large.png" "$shots/article.png"
echo "wrote $shots/title.png, menu.png and article.png" >&2
