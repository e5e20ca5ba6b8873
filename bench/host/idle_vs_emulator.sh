#!/usr/bin/env bash
# The reader's idle cost beside a DOS emulator's: Debian's dosbox runs idle_wait.com (a DOS
# program that waits as the reader's menu does: the retrace on port 3DAh, the mouse driver, the
# keyboard, a 10x11 pointer redrawn every pass) while one magreader waits at its menu and
# another in an article. All three run at once under one virtual X server, so every window of
# the measure is the same for each: CPU use is user + system time from /proc/PID/stat (and the
# nanoseconds of /proc/PID/task/*/schedstat) over the same wall seconds. The readers' own counters
# (MAG_HOST_STATS) give their loops' passes a second and the frames they showed late. A
# benchmark, not a test: it prints figures and never fails on them.
#
#   bench/host/idle_vs_emulator.sh [--build DIR] [--issue DIR] [--seconds N] [--rounds N]
#
# --issue    the issue directory (default: BUILD/sample-issue)
# --seconds  the length of one window (default 10); --rounds: how many windows (default 6)
#
# Needs dosbox, nasm, Xvfb and xdotool (apt-get install dosbox nasm xvfb xdotool).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build
issue=""
seconds=10
rounds=6
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --issue) issue=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    *) echo "usage: $0 [--build DIR] [--issue DIR] [--seconds N] [--rounds N]" >&2; exit 2 ;;
  esac
done
[ -n "$issue" ] || issue=$build/sample-issue
[ -d "$issue" ] || { echo "no issue directory at $issue (use --issue DIR)" >&2; exit 1; }
issue=$(cd "$issue" && pwd)
for tool in dosbox nasm xdotool Xvfb; do
  command -v $tool >/dev/null || { echo "$tool is missing (apt-get install dosbox nasm xdotool xvfb)" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  [ -n "${KEEP_WORK:-}" ] && echo "kept $work" >&2 || rm -rf "$work"
}
trap cleanup EXIT
export SDL_AUDIODRIVER=dummy

# A virtual X server of our own; -displayfd takes a free display number without racing other
# servers started at the same moment, and the local socket alone takes clients.
if [ -z "${DISPLAY:-}" ]; then
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -ac 3>"$work/display" 2>/dev/null &
  pids+=("$!")
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=:$(cat "$work/display")
fi

# --- The emulator: its own home, so that it writes its configuration there and nowhere else.
mkdir -p "$work/home" "$work/c"
nasm -f bin -o "$work/c/IDLEWAIT.COM" "$root/bench/host/idle_wait.asm"
cat >"$work/dosbox.conf" <<EOF
[sdl]
fullscreen=false
output=surface
[autoexec]
mount c $work/c
c:
IDLEWAIT.COM
EOF
start_dosbox() {
  HOME=$work/home dosbox -conf "$work/dosbox.conf" >"$work/dosbox.log" 2>&1 &
  dosbox_pid=$!
  pids+=("$dosbox_pid")
}
start_dosbox

# --- Two readers, one to wait at the menu and one in an article.
window_of() {  # pid, title: the window's id once it is there
  for _ in $(seq 150); do
    kill -0 "$1" 2>/dev/null || { echo "process $1 ($2) ended early" >&2; exit 1; }
    local id
    id=$(xdotool search --name "^$2\$" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.1
  done
  echo "no window titled '$2'" >&2
  exit 1
}
# The loop's rate from the host's counters: frames whose picture changed, per second.
loop_rate() {
  local a b
  a=$(tail -n 1 "$1" 2>/dev/null || true)
  sleep 1.5
  b=$(tail -n 1 "$1" 2>/dev/null || true)
  [ -n "$a" ] && [ -n "$b" ] && [ "$a" != "$b" ] || { echo 0; return; }
  printf '%s\n%s\n' "$a" "$b" | awk 'NR == 1 { t = $1; c = $3 } NR == 2 { printf "%d", ($3 - c) / ($1 - t) }'
}
wait_for_loop() {  # stats file, pid
  for _ in $(seq 60); do
    kill -0 "$2" 2>/dev/null || { echo "the reader $2 ended before its input loop" >&2; exit 1; }
    [ "$(loop_rate "$1")" -ge 50 ] && return
  done
  echo "the reader $2 never settled in an input loop" >&2
  exit 1
}
start_reader() {  # name: starts it, answers its dialog, waits for its menu
  local dir=$work/$1
  mkdir -p "$dir"
  cp -r "$issue" "$dir/issue"
  : >"$dir/stats"
  MAG_HOST_STATS=$dir/stats "$build/magreader" --pixel-exact -C "$dir/issue" >/dev/null 2>&1 &
  local pid=$!
  pids+=("$pid")
  echo "$pid" >"$dir/pid"
  local wid
  wid=$(window_of "$pid" "magreader - issue")
  echo "$wid" >"$dir/window"
  xdotool windowfocus --sync "$wid"
  for k in a a; do
    sleep 0.3
    xdotool key --clearmodifiers "$k"
  done
  wait_for_loop "$dir/stats" "$pid"
}
# The emulator is running the program once its title names it. On a busy machine its start
# sometimes fails to reach the X server: it gets two more tries.
for try in 1 2 3; do
  (window_of "$dosbox_pid" "DOSBox.*Program: *IDLEWAIT" >/dev/null) && break
  [ $try = 3 ] && { echo "dosbox did not start: $(tail -n 1 "$work/dosbox.log")" >&2; exit 1; }
  start_dosbox
done

# One title for both readers: the second is started once the first has its window, and the
# search then takes the newest one.
start_reader menu
menu_window=$(cat "$work/menu/window")
xdotool set_window --name "magreader - menu" "$menu_window"
xdotool windowmove "$menu_window" 0 450
start_reader article
article_window=$(cat "$work/article/window")
xdotool set_window --name "magreader - article" "$article_window"
xdotool windowmove "$article_window" 700 0
# The first article: a left click in the menu's top-left cell (the window is 2x the picture).
xdotool mousemove --window "$article_window" 80 20 click 1
sleep 2
wait_for_loop "$work/article/stats" "$(cat "$work/article/pid")"
# The pointer leaves every window: nothing moves while the figures are taken.
xdotool mousemove 1900 1060
sleep 2

menu_pid=$(cat "$work/menu/pid")
article_pid=$(cat "$work/article/pid")
# CPU time of a process and its children's, in clock ticks and in nanoseconds (all threads).
ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
nanos() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%.0f", s}'; }
workers() { pgrep -P "$1" | tr '\n' ' ' || true; }
sample() {  # one line: wall, then ticks and nanos for dosbox, menu, article, their workers
  local line
  line="$(date +%s.%N)"
  for p in "$dosbox_pid" "$menu_pid" "$article_pid"; do line="$line $(ticks "$p") $(nanos "$p")"; done
  for p in "$menu_pid" "$article_pid"; do
    local t=0 n=0
    for w in $(workers "$p"); do
      t=$((t + $(ticks "$w")))
      n=$((n + $(nanos "$w")))
    done
    line="$line $t $n"
  done
  echo "$line"
}
stats_line() { tail -n 1 "$work/$1/stats"; }

hz=$(getconf CLK_TCK)
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) cores"
printf '%-6s %9s %9s %9s %9s %9s %7s %7s %8s %8s %6s %6s\n' round dosbox% menu% article% mworker% \
  aworker% ratio-m ratio-a menu/s art/s late-m late-a
samples=("$(sample)")
menu_stats=("$(stats_line menu)")
article_stats=("$(stats_line article)")
for r in $(seq "$rounds"); do
  sleep "$seconds"
  samples+=("$(sample)"); [ -n "${KEEP_WORK:-}" ] && echo "${samples[r]}" >&2
  menu_stats+=("$(stats_line menu)")
  article_stats+=("$(stats_line article)")
  printf '%s\n%s\n%s\n%s\n%s\n%s\n' "${samples[r - 1]}" "${samples[r]}" "${menu_stats[r - 1]}" \
    "${menu_stats[r]}" "${article_stats[r - 1]}" "${article_stats[r]}" |
    awk -v r="$r" -f <(cat <<'AWK'
NR == 1 { for (i = 1; i <= NF; i++) a[i] = $i }
NR == 2 { for (i = 1; i <= NF; i++) b[i] = $i }
NR == 3 { split($0, m0, " ") } NR == 4 { split($0, m1, " ") }
NR == 5 { split($0, s0, " ") } NR == 6 { split($0, s1, " ") }
END {
  wall = b[1] - a[1]
  for (k = 0; k < 5; k++) cpu[k] = 100 * (b[3 + 2 * k] - a[3 + 2 * k]) / 1e9 / wall
  rm = cpu[1] > 0 ? cpu[0] / cpu[1] : 0
  ra = cpu[2] > 0 ? cpu[0] / cpu[2] : 0
  printf "%-6d %9.3f %9.3f %9.3f %9.3f %9.3f %7.1f %7.1f %8.2f %8.2f %6d %6d\n", r, cpu[0], cpu[1],
         cpu[2], cpu[3], cpu[4], rm, ra, (m1[3] - m0[3]) / (m1[1] - m0[1]),
         (s1[3] - s0[3]) / (s1[1] - s0[1]), m1[6] - m0[6], s1[6] - s0[6]
}
AWK
)
done
first=${samples[0]}
last=${samples[$rounds]}
printf '%s\n%s\n' "$first" "$last" | awk -v hz="$hz" 'NR == 1 { for (i = 1; i <= NF; i++) a[i] = $i }
NR == 2 {
  wall = $1 - a[1]
  split("dosbox menu article menu-worker article-worker", name, " ")
  for (k = 0; k < 5; k++) {
    t[k] = 100 * ($(2 + 2 * k) - a[2 + 2 * k]) / hz / wall
    n[k] = 100 * ($(3 + 2 * k) - a[3 + 2 * k]) / 1e9 / wall
  }
  printf "over %.1f s: CPU of one core, from /proc/PID/stat (ticks) and schedstat (ns)\n", wall
  for (k = 0; k < 5; k++) printf "  %-15s %7.3f%% %7.3f%%\n", name[k + 1], t[k], n[k]
  for (k = 1; k <= 2; k++) {
    rn[k] = n[k] > 0 ? n[0] / n[k] : 0
    rt[k] = t[k] > 0 ? t[0] / t[k] : 0
  }
  printf "dosbox / reader at its menu:   %.1f (stat %.1f)\n", rn[1], rt[1]
  printf "dosbox / reader in an article: %.1f (stat %.1f)\n", rn[2], rt[2]
}'
for name in menu article; do
  stats_line "$name" | awk -v n="$name" '{ printf "%s: %d frames shown a frame or more late in the whole run (its start too), the latest %.1f ms after its retrace\n", n, $6, $7 }'
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
