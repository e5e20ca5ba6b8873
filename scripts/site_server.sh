# Sourced by the web test and benchmark: start_site_server DIR serves DIR on 127.0.0.1 in the
# background (scripts/serve_site.py), sets site_url to its address and stops it when the
# calling script exits.
start_site_server() {
  local out
  out=$(mktemp)
  python3 "$(dirname "${BASH_SOURCE[0]}")/serve_site.py" "$1" >"$out" &
  site_server=$!
  trap 'kill $site_server 2>/dev/null || true' EXIT
  # The address is its first line; 30 s is far beyond a Python start on a busy machine.
  for _ in $(seq 300); do
    [ -s "$out" ] && break
    sleep 0.1
  done
  site_url=$(head -1 "$out")
  rm -f "$out"
  [ -n "$site_url" ] || { echo "the site server for $1 did not start" >&2; return 1; }
}
