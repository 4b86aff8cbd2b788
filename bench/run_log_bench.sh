#!/usr/bin/env bash
# The run log in the built client, one process, offscreen with the software
# renderer, against the local server: the page opened through the hidden
# debug entry, its buffer full (5,000 lines), the filter "error" typed in
# (one line in 16 holds it). The lines come through the client's console
# log (the UI probe's consolelog, on the same path as the client's own
# lines). Two phases of the same scroll steps on the list (alternately up
# and down by 200 px, each step's work to its frame on screen):
#  - idle: no line arrives;
#  - busy: 5,000 lines arrive one a millisecond meanwhile (the steps go on
#    until the last line is written and shown).
# The UI probe's frame times of the busy phase against the idle phase, and
# how far the feed of lines fell behind its schedule. The busy phase's
# frames also hold those the page draws by itself between two steps (a
# step's answer and the next command), which start at their own start and
# are cheap: they pull its mean down; its median and 99th percentile speak
# for the steps.
#
#   bench/run_log_bench.sh [build-dir] [lines] [idle-steps]
#                           default build/release 5000 300
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build/release}"
lines="${2:-5000}"
idle_steps="${3:-300}"
client="$build/src/app/quorvane"
server="$build/server/quorvane-server"
port=$(sed -n 's/^QV_LOCAL_SERVER_PORT:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null)
port=${port:-18480}
for b in "$client" "$server"; do
  [ -x "$b" ] || { echo "run_log_bench: $b is not built" >&2; exit 2; }
done
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software QUORVANE_SECRET_BACKEND=file
work="$(mktemp -d)"
export QUORVANE_HOME="$work/home"
trap 'kill "${server_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

"$server" --port "$port" --state-dir "$work/server" >/dev/null 2>&1 &
server_pid=$!
for _ in $(seq 1 100); do
  (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null && break
  sleep 0.1
done

probe_start() { coproc PROBE { "$@" --ui-probe 2>/dev/null; }; }
ask() { printf '%s\n' "$1" >&"${PROBE[1]}"; IFS= read -r answer <&"${PROBE[0]}"; }
probe_quit() { ask quit || true; wait "$PROBE_PID" 2>/dev/null || true; }
until_answer() {
  for _ in $(seq 1 1200); do ask "$1"; [ "$answer" = "$2" ] && return 0; sleep 0.05; done
  echo "run_log_bench: '$1' never answered '$2' (last: $answer)" >&2; return 1
}
expect() { ask "$1"; [ "$answer" = "$2" ] || { echo "run_log_bench: '$1' answered '$answer'" >&2; exit 1; }; }
value() { ask "prop $1"; echo "${answer#value }"; }

# 15 ordinary lines, then one the filter lets through.
texts=""
for _ in $(seq 1 15); do texts+="[WS] 心跳 pong seq|"; done
texts+="[WS] error: 心跳超时 seq"

# The client: sign in, seven taps on "我" (narrow window), the run log.
probe_start "$client"
ask "wait privacyConsentPage"
[ "$answer" = found ] && ask "click consentAgreeButton"
ask "wait loginPage"
until_answer "prop appNavigator busy" "value false"
ask "set loginUsernameField demo1"; ask "set loginPasswordField demo1234"
ask "click agreementCheck"; ask "click loginButton"
ask "wait homeShell"; ask "resize 500 800"; until_answer "prop appNavigator busy" "value false"
expect "wait bottomTab3" found
for _ in $(seq 1 7); do ask "click bottomTab3"; done
expect "wait debugEntryButton" found
ask "click debugEntryButton"
expect "wait runLogPage" found
until_answer "prop appNavigator busy" "value false"

# A full buffer, then the filter.
expect "consolelog $lines 0 $texts" "logging $lines"
expect "set runLogFilter error" set
sleep 2   # the start-up's background work settles
shown=$(value "runLogList count")

# step <n>: one scroll step, up on odd and down on even ones.
step() { if [ $(($1 % 2)) = 1 ]; then ask "scroll runLogList -200"; else ask "scroll runLogList 200"; fi; }

ask frames
start=$(date +%s%N)
for i in $(seq 1 "$idle_steps"); do step "$i"; done
idle_ms=$(( ($(date +%s%N) - start) / 1000000 ))
ask frames; idle_frames=$answer

expect "consolelog $lines 1 $texts" "logging $lines"
start=$(date +%s%N)
busy_steps=0
while :; do
  busy_steps=$((busy_steps + 1)); step "$busy_steps"
  if [ $((busy_steps % 10)) = 0 ]; then
    ask consolelog
    [ "$(echo "$answer" | awk '{print $2}')" -ge "$lines" ] && break
  fi
done
# One more rebuild frame (16 ms) shows the last line; two steps cover it.
busy_steps=$((busy_steps + 1)); step "$busy_steps"
sleep 0.05
busy_steps=$((busy_steps + 1)); step "$busy_steps"
busy_ms=$(( ($(date +%s%N) - start) / 1000000 ))
ask frames; busy_frames=$answer
ask consolelog; logged=$answer
shown_after=$(value "runLogList count")
count_text=$(value "runLogCount text")
probe_quit

field() { echo "$1" | awk -v i="$2" '{print $i}'; }
echo "run log: $lines lines in the buffer, filter \"error\" ($shown shown), window 500x800"
echo "idle: $idle_steps scroll steps in $idle_ms ms"
echo "busy: $busy_steps scroll steps in $busy_ms ms while $lines lines arrived one a millisecond"
echo "feed (written, first to last ms, most behind schedule ms): ${logged#logged }"
echo "after the feed: $shown_after rows shown, count line \"$count_text\""
echo "idle frames (count mean p50 p99 max ms): ${idle_frames#frames }"
echo "busy frames:                             ${busy_frames#frames }"
echo "busy frames the page drew between steps:  $(( $(field "$busy_frames" 2) - busy_steps ))"
awk -v a="$(field "$busy_frames" 3)" -v b="$(field "$idle_frames" 3)" \
  'BEGIN {printf "mean frame time, busy / idle:            %.2f\n", a / b}'
awk -v a="$(field "$busy_frames" 4)" -v b="$(field "$idle_frames" 4)" \
  'BEGIN {printf "median frame, busy / idle:               %.2f\n", a / b}'
awk -v a="$(field "$busy_frames" 5)" -v b="$(field "$idle_frames" 5)" \
  'BEGIN {printf "99th percentile, busy / idle:            %.2f\n", a / b}'
awk -v a="$(field "$busy_frames" 6)" -v b="$(field "$idle_frames" 6)" \
  'BEGIN {printf "worst frame, busy / idle:                %.2f\n", a / b}'
