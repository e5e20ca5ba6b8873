#!/usr/bin/env bash
# Figures of the web reader: download size (gzip -9 of what a browser fetches of the reader),
# page load to the dialog, and the main thread's share at the menu in headless chromium.
# Run scripts/web_test.sh once first: it builds the site and installs puppeteer-core.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
web=$root/build-web
site=$web/test-site
[ -f "$site/magreader.wasm" ] || { echo "web_bench.sh: run scripts/web_test.sh first" >&2; exit 1; }
for f in magreader.wasm magreader.js index.html issue_path.js; do
  printf '%-16s %8d bytes, %8d gzipped\n' "$f" "$(stat -c %s "$site/$f")" "$(gzip -9c "$site/$f" | wc -c)"
done
total=$(cat "$site/magreader.wasm" "$site/magreader.js" | wc -c)
gz=$(( $(gzip -9c "$site/magreader.wasm" | wc -c) + $(gzip -9c "$site/magreader.js" | wc -c) ))
echo "reader download (.wasm + .js): $total bytes, $gz gzipped"
. "$root/scripts/site_server.sh"
start_site_server "$site"
NODE_PATH=$web/npm/node_modules node "$root/bench/web/web_bench.js" "$site_url"
