#!/usr/bin/env bash
# How much the reader costs while it waits: starts it under a virtual X server on an issue,
# answers the sound dialog, leaves it in the menu's input loop with a still pointer and reports
# its CPU use (user + system seconds over wall seconds) and the passes of the loop per second.
# A benchmark, not a test: it prints figures and never fails on them.
#
#   bench/host/idle_cpu.sh [--build DIR] [--issue DIR] [--keys "a a"] [--seconds N] [--demo]
#
# --issue   the issue directory (default: BUILD/sample-issue)
# --keys    the dialog's answers, as xdotool key names (default "a a": PC speaker, 4000 Hz)
# --demo    measure BUILD/bench/host/host_input_loop instead: the same kind of input loop
#           on the same host, without an issue
#
# Passes are counted by the host: every pass of an input loop shows the other page of its pair,
# so each pass is one frame whose latched picture changed (MAG_HOST_STATS).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build
issue=""
keys="a a"
seconds=10
demo=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --issue) issue=$2; shift 2 ;;
    --keys) keys=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --demo) demo=1; shift ;;
    *) echo "usage: $0 [--build DIR] [--issue DIR] [--keys KEYS] [--seconds N] [--demo]" >&2; exit 2 ;;
  esac
done
[ -n "$issue" ] || issue=$build/sample-issue

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" --build "$build" --issue "$issue" \
    --keys "$keys" --seconds "$seconds" $([ $demo = 1 ] && echo --demo)
fi

export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
stats=$(mktemp)
export MAG_HOST_STATS=$stats
if [ $demo = 1 ]; then
  cmd=("$build/bench/host/host_input_loop")
  title="magreader - input loop"
else
  [ -d "$issue" ] || { echo "no issue directory at $issue (use --issue DIR, or --demo)" >&2; exit 1; }
  issue=$(cd "$issue" && pwd)
  cmd=("$build/magreader" -C "$issue")
  title="magreader - $(basename "$issue")"
fi
"${cmd[@]}" >/dev/null 2>&1 &
pid=$!
trap 'kill -TERM $pid 2>/dev/null || true; wait $pid 2>/dev/null || true; rm -f "$stats"' EXIT

alive() { kill -0 "$pid" 2>/dev/null; }
# The last line of the host's statistics: seconds, frames presented, frames whose picture
# changed, pictures drawn, seconds spent drawing.
last_stats() { tail -n 1 "$stats" 2>/dev/null || true; }
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }

wid=""
for _ in $(seq 100); do
  alive || { echo "${cmd[0]} ended before its window opened" >&2; exit 1; }
  wid=$(xdotool search --name "^${title}\$" 2>/dev/null | head -n 1 || true)
  [ -n "$wid" ] && break
  sleep 0.1
done
[ -n "$wid" ] || { echo "no window titled '$title'" >&2; exit 1; }
xdotool mousemove --window "$wid" 300 300
if [ $demo = 0 ]; then
  xdotool windowfocus --sync "$wid"
  for k in $keys; do
    sleep 0.3
    xdotool key --clearmodifiers "$k"
  done
fi

# Wait for the input loop: the latched picture changes on (nearly) every frame there.
in_loop=0
for _ in $(seq 60); do
  alive || { echo "${cmd[0]} ended before it reached an input loop" >&2; exit 1; }
  a=$(last_stats)
  sleep 1.5
  b=$(last_stats)
  if [ -n "$a" ] && [ -n "$b" ] && [ "$a" != "$b" ]; then
    rate=$(printf '%s\n%s\n' "$a" "$b" | awk 'NR == 1 { t = $1; c = $3 } NR == 2 { printf "%d", ($3 - c) / ($1 - t) }')
    if [ "$rate" -ge 50 ]; then in_loop=1; break; fi
  fi
done
[ $in_loop = 1 ] || { echo "the program never settled in an input loop" >&2; exit 1; }

sleep 1
s0=$(last_stats)
c0=$(ticks)
w0=$(date +%s.%N)
sleep "$seconds"
s1=$(last_stats)
c1=$(ticks)
w1=$(date +%s.%N)

hz=$(getconf CLK_TCK)
awk -v c0="$c0" -v c1="$c1" -v w0="$w0" -v w1="$w1" -v hz="$hz" -v s0="$s0" -v s1="$s1" 'BEGIN {
  cpu = (c1 - c0) / hz
  wall = w1 - w0
  split(s0, a, " ")
  split(s1, b, " ")
  printf "cpu: %.3f s user+system over %.2f s wall = %.2f%% of one core\n", cpu, wall, 100 * cpu / wall
  printf "input loop: %.1f passes per second (%d frames presented, %d pictures drawn)\n",
         (b[3] - a[3]) / (b[1] - a[1]), b[2] - a[2], b[4] - a[4]
}'
