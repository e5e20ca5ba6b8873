#!/usr/bin/env bash
# The web reader in a real browser: builds the sample issue and the frames the native headless
# machine shows for the test's input, builds the web reader and its site for the sample, serves
# it on 127.0.0.1 and drives Debian's chromium through puppeteer-core (installed with npm ci from
# the checked-in lock into build-web/npm). Needs no input; safe to run again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"

# The plain tree, configured once (the test command has built it when it runs this).
[ -f "$root/build/build.ninja" ] || cmake -S "$root" --preset plain >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target mag_web_frames sample-issue magkit
sample=$root/build/sample-issue
web=$root/build-web
site=$web/test-site
rm -rf "$site" "$web/test-frames"
bash "$root/scripts/web.sh" "$sample" "$site"
# The same issue with its menu picture missing, for the reader's own error in the page.
mkdir -p "$site/no-menu-picture"
find "$sample" -maxdepth 1 -type f ! -iname mag2.pac -exec cp {} "$site/no-menu-picture/" \;
"$root/build/tests/web/mag_web_frames" "$sample" "$web/test-frames" >/dev/null
# Two issues exported with the web reader beside them, as one folder of the site.
second=$web/test-second-issue
rm -rf "$second" && mkdir -p "$second" && cp "$sample"/* "$second/"
"$root/build/magkit" export -q --web --web-reader "$web/kit" "$sample" "$second" "$site/export"

npm_dir=$web/npm
mkdir -p "$npm_dir"
if ! cmp -s "$root/tests/web/npm/package-lock.json" "$npm_dir/package-lock.json" ||
  [ ! -d "$npm_dir/node_modules/puppeteer-core" ]; then
  cp "$root/tests/web/npm/package.json" "$root/tests/web/npm/package-lock.json" "$npm_dir/"
  # puppeteer-core brings no browser: it drives Debian's chromium.
  (cd "$npm_dir" && CI=true npm ci --ignore-scripts --no-audit --no-fund >&2)
fi

. "$root/scripts/site_server.sh"
start_site_server "$site"
NODE_PATH=$npm_dir/node_modules node "$root/tests/web/browser_test.js" "$site_url" "$web/test-frames"
