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
server_out=$(mktemp)
python3 "$root/scripts/serve_site.py" "$site" >"$server_out" &
server=$!
trap 'kill $server 2>/dev/null || true; rm -f "$server_out"' EXIT
for _ in $(seq 300); do [ -s "$server_out" ] && break; sleep 0.1; done
NODE_PATH=$web/npm/node_modules node "$root/bench/web/web_bench.js" "$(head -1 "$server_out")"
