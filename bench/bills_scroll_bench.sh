#!/usr/bin/env bash
# The bills page in the built client, whole processes, offscreen with the
# software renderer, against the local server holding N bills of the
# signed-in user (a mix of the seven kinds, one in five under review):
#  - scrolling the "all" list top to bottom twice with touchpad strokes
#    (the probe's wheel, so the list's own movement signals fire and it
#    pages its bills in at its end, 20 at a time): the UI probe's frame
#    times against a bare ListView of the same number of plain rows of the
#    bill rows' height with their spacing (bench/bare_list_window.cpp),
#    scrolled by the same strokes;
#  - the resident memory ceiling over the scrolling (sampled every 20
#    strokes), against the bare list's;
#  - the frames each draws while nothing happens, over a few idle seconds.
# The bills are written into the server's database between two starts of
# the server.
#
#   bench/bills_scroll_bench.sh [build-dir] [bills] [step-px] [idle-s]
#                               default build/release 1000 400 3
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build/release}"
count="${2:-1000}"
step="${3:-400}"
idle="${4:-3}"
client="$build/src/app/quorvane"
bare="$build/bench/qv_bare_list_window"
server="$build/server/quorvane-server"
port=$(sed -n 's/^QV_LOCAL_SERVER_PORT:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null)
port=${port:-18480}
for b in "$client" "$bare" "$server"; do
  [ -x "$b" ] || { echo "bills_scroll_bench: $b is not built" >&2; exit 2; }
done
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software QUORVANE_SECRET_BACKEND=file
work="$(mktemp -d)"
export QUORVANE_HOME="$work/home"
trap 'kill "${server_pid:-}" 2>/dev/null && wait "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT

listening() { (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null; }
# A server of another run on the port would answer in place of this one.
server_start() {
  if listening; then echo "bills_scroll_bench: port $port is taken" >&2; return 1; fi
  "$server" --port "$port" --state-dir "$work/server" >/dev/null 2>&1 &
  server_pid=$!
  for _ in $(seq 1 100); do
    listening && return 0
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "bills_scroll_bench: the server did not start" >&2; return 1
}
server_stop() { kill "$server_pid"; wait "$server_pid" 2>/dev/null || true; }

# 1. The server makes its database (and demo1's wallet); the bills go in
# while it is stopped.
server_start
server_stop
sdb="$(find "$work/server" -name '*.db' | head -n 1)"
python3 - "$sdb" "$count" <<'PY'
import sqlite3, sys, time
db, n = sys.argv[1], int(sys.argv[2])
c = sqlite3.connect(db)
user = c.execute("SELECT id FROM users WHERE username = 'demo1'").fetchone()[0]
now = int(time.time())
c.executemany("INSERT INTO wallet_bills (user_id, type, amount, status, remark, created_at) VALUES (?, ?, ?, ?, ?, ?)",
              [(user, i % 7, 100 + i, 0 if i % 5 == 0 else 1, "账单备注 %d" % i, now - (n - i) * 60)
               for i in range(n)])
c.commit()
PY
server_start

probe_start() { coproc PROBE { "$@" --ui-probe 2>/dev/null; }; }
ask() { printf '%s\n' "$1" >&"${PROBE[1]}"; IFS= read -r answer <&"${PROBE[0]}"; }
probe_quit() { ask quit || true; wait "$PROBE_PID" 2>/dev/null || true; }
until_answer() {
  for _ in $(seq 1 1200); do ask "$1"; [ "$answer" = "$2" ] && return 0; sleep 0.05; done
  echo "bills_scroll_bench: '$1' never answered '$2' (last: $answer)" >&2; return 1
}
value() { ask "prop $1"; echo "${answer#value }"; }

# scroll_pass <list> <rows>: a stroke of $step px down at a time; when a
# stroke comes to rest within 100 px of the last row's end (where the list
# asks for its next page) while the list holds fewer than <rows> rows, the
# pass waits for that page before the next stroke, as a reader waits for
# the rows to appear (it draws nothing of its own meanwhile); then back to
# the top. Every 20 strokes the resident set, its highest in $rss_max.
scroll_pass() {
  local steps=0 at held bottom
  while :; do
    ask "wheel $1 $step"; steps=$((steps + 1))
    case "$answer" in wheeled*) ;; *) echo "bills_scroll_bench: wheel answered '$answer'" >&2; return 1 ;; esac
    at=${answer#wheeled }
    if [ $((steps % 20)) = 0 ]; then ask rss; [ "$answer" -gt "$rss_max" ] && rss_max=$answer; fi
    held=$(value "$1 count")
    # The last row's end, from the rows themselves: the list's content
    # height counts the loading placeholders below them too.
    # (Not in view: far from the end.)
    bottom=1e18
    ask "row $1 $((held - 1)) y"
    if [ "${answer%% *}" = value ]; then
      local last_y=${answer#value }
      ask "row $1 $((held - 1)) height"
      bottom=$(awk -v y="$last_y" -v h="${answer#value }" 'BEGIN {print y + h}')
    fi
    if awk -v at="$at" -v b="$bottom" -v h="$(value "$1 height")" 'BEGIN {exit !(at >= b - h - 100)}'; then
      [ "$held" -ge "$2" ] && break
      for _ in $(seq 1 600); do [ "$(value "$1 count")" -gt "$held" ] && break; sleep 0.05; done
      [ "$(value "$1 count")" -gt "$held" ] || { echo "bills_scroll_bench: $1 stopped at $held rows" >&2; return 1; }
    fi
  done
  ask "scroll $1 -100000000"
}

# idle_frames: the frames drawn over $idle seconds of nothing.
idle_frames() { ask frames; sleep "$idle"; ask frames; echo "${answer#frames }" | awk '{print $1}'; }

# 2. The client: sign in, the Me tab, the wallet, its bills.
probe_start "$client"
ask "wait privacyConsentPage"
[ "$answer" = found ] && ask "click consentAgreeButton"
ask "wait loginPage"
until_answer "prop appNavigator busy" "value false"
ask "set loginUsernameField demo1"; ask "set loginPasswordField demo1234"
ask "click agreementCheck"; ask "click loginButton"
ask "wait homeShell"; ask "resize 1200 800"; until_answer "prop appNavigator busy" "value false"
ask "click railTab3"; ask "wait meWalletRow"; ask "click meWalletRow"
ask "wait walletPage"; ask "click walletBillsButton"
ask "wait billsList_all"
until_answer "prop billsList_all count" "value 20"
sleep 2
client_idle=$(idle_frames)
ask rss; rss_start=$answer; rss_max=$rss_start
ask frames
scroll_pass billsList_all "$((count + 1))"
ask frames; client_first=$answer
scroll_pass billsList_all "$((count + 1))"
ask frames; client_second=$answer
client_rss=$rss_max
rows=$(value "billsList_all count")
lw=$(value "billsList_all width"); lh=$(value "billsList_all height")
ch=$(value "billsList_all contentHeight")
client_idle_after=$(idle_frames)
probe_quit
# A row's pitch: its height and the spacing after it (the footer, empty
# once nothing loads, takes the last row's spacing).
row_h=$(awk -v h="$ch" -v n="$rows" 'BEGIN {printf "%d", h / n}')

# 3. The bare list: the same rows at the same pitch.
probe_start "$bare" --rows "$rows" --list-size "${lw%.*}x${lh%.*}" --row-height "$row_h"
ask "wait conversationList"
sleep 2
bare_idle=$(idle_frames)
ask rss; bare_start=$answer; rss_max=$bare_start
ask frames
scroll_pass conversationList "$rows"
ask frames; bare_first=$answer
scroll_pass conversationList "$rows"
ask frames; bare_second=$answer
bare_rss=$rss_max
probe_quit

field() { echo "$1" | awk -v i="$2" '{print $i}'; }
echo "bills: $rows rows, ${lw}x${lh}, row pitch $row_h px, two passes of $step px touchpad strokes"
# pass <name> <client frames> <bare frames>
pass() {
  echo "$1, client frames (count mean p50 p99 max ms): ${2#frames }"
  echo "$1, bare ListView frames:                      ${3#frames }"
  awk -v a="$(field "$2" 3)" -v b="$(field "$3" 3)" -v c="$(field "$2" 5)" -v d="$(field "$3" 5)" \
    'BEGIN {printf "  client / bare ListView: mean %.2f, 99th percentile %.2f\n", a / b, c / d}'
  # The drawing time of the whole pass (frames x mean): the client draws
  # more, cheaper frames (a list builds the rows it keeps ready beyond the
  # view over the frames after a stroke), so the mean alone flatters it.
  awk -v n="$(field "$2" 2)" -v a="$(field "$2" 3)" -v m="$(field "$3" 2)" -v b="$(field "$3" 3)" \
    'BEGIN {printf "  drawing time of the pass: client %.0f ms, bare %.0f ms, client / bare %.2f\n", n * a, m * b, (n * a) / (m * b)}'
}
pass "first pass (paging in)" "$client_first" "$bare_first"
pass "second pass (all held)" "$client_second" "$bare_second"
echo "resident memory ceiling, client: ${client_rss} KiB (bills opened: ${rss_start} KiB)"
echo "resident memory ceiling, bare:   ${bare_rss} KiB (shown: ${bare_start} KiB)"
awk -v a="$client_rss" -v b="$bare_rss" 'BEGIN {printf "ceiling, client / bare ListView:             %.2f\n", a / b}'
echo "frames drawn over ${idle} idle seconds: client ${client_idle} (page open), ${client_idle_after} (after scrolling); bare ${bare_idle}"
