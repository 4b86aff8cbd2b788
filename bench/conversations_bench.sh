#!/usr/bin/env bash
# The conversation list in the built client, whole processes, offscreen with
# the software renderer, against the local server, for an account of many conversations:
#  - scrolling the list of N tiles: the UI probe's frame times (the work of
#    each scroll step up to its frame on screen) against a bare ListView of
#    plain rows of the same count and size (bench/bare_list_window.cpp);
#  - resident memory at the home shell with the N conversations loaded,
#    against an empty Qt Quick window started the same way.
# The figures come from a second start, which loads the list from its store
# (filled after the first start).
#
#   bench/conversations_bench.sh [build-dir] [conversations] [scroll-steps]
#                                                default build/release 10000 400
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build/release}"
count="${2:-10000}"
steps="${3:-400}"
client="$build/src/app/quorvane"
bare="$build/bench/qv_bare_list_window"
server="$build/server/quorvane-server"
# The port the client and the server were built with.
port=$(sed -n 's/^QV_LOCAL_SERVER_PORT:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null)
port=${port:-18480}
for b in "$client" "$bare" "$server"; do
  [ -x "$b" ] || { echo "conversations_bench: $b is not built (cmake --preset release && cmake --build --preset release)" >&2; exit 2; }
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

# One probed process: probe_start <binary> [args]; ask <command> -> $answer.
probe_start() { coproc PROBE { "$@" --ui-probe 2>/dev/null; }; }
ask() { printf '%s\n' "$1" >&"${PROBE[1]}"; IFS= read -r answer <&"${PROBE[0]}"; }
probe_quit() { ask quit || true; wait "$PROBE_PID" 2>/dev/null || true; }
until_answer() {  # until_answer <command> <expected>, 60 s at most
  for _ in $(seq 1 1200); do ask "$1"; [ "$answer" = "$2" ] && return 0; sleep 0.05; done
  echo "conversations_bench: '$1' never answered '$2' (last: $answer)" >&2; return 1
}
list_count() { ask "prop conversationList count"; echo "${answer#value }"; }
login() {
  ask "wait privacyConsentPage"
  [ "$answer" = found ] && ask "click consentAgreeButton"
  ask "wait loginPage"
  until_answer "prop appNavigator busy" "value false"
  # A user's hand: a click gives the field the focus, then the keys.
  ask "click loginUsernameField"; ask "type loginUsernameField demo1"
  ask "click loginPasswordField"; ask "type loginPasswordField demo1234"
  ask "click agreementCheck"; ask "click loginButton"
  ask "wait homeShell"; ask "resize 1200 800"; until_answer "prop appNavigator busy" "value false"
  ask "wait conversationList"
}

# 1. First start: a login makes the account's store; then the store gets
# the seeded conversations as rows (as if the list had been paged in; paging
# 10,000 in pages of 20 would take the run's time), one message each.
probe_start "$client"
login
probe_quit
db="$(find "$QUORVANE_HOME" -name 'quorvane_*_v2.db' | head -n 1)"
python3 - "$db" "$count" <<'PY'
import sqlite3, sys, time
db, n = sys.argv[1], int(sys.argv[2])
c = sqlite3.connect(db)
now = int(time.time() * 1000)
c.executemany(
    "INSERT OR IGNORE INTO conversations (id, type, peer_user_id, peer_user_name, last_message_time, "
    "last_message_content, unread_count) VALUES (?, 0, ?, ?, ?, ?, ?)",
    [("bench_%d" % i, str(9000000 + i), "Peer %d" % i, now - (n - i) * 1000,
      "message 0 of %d" % i, i % 5) for i in range(n)])
c.commit()
PY
# The demo account's own conversations come on top of the seeded ones.
total=$(python3 -c 'import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute("SELECT count(*) FROM conversations").fetchone()[0])' "$db")

# 2. Second start: the list from the store; memory, then scrolling.
probe_start "$client"
login
until_answer "prop conversationList count" "value $total"
sleep 2   # the start-up's background work settles
ask rss; client_rss=$answer
ask "prop conversationList width"; lw=${answer#value }
ask "prop conversationList height"; lh=${answer#value }
scroll_run() {  # scroll_run <steps>: down by 200 px a step, frame times of the steps
  ask frames
  for _ in $(seq 1 "$1"); do ask "scroll conversationList 200"; done
  ask frames; echo "$answer"
}
client_frames=$(scroll_run "$steps")
probe_quit

probe_start "$bare" --rows "$total" --list-size "${lw%.*}x${lh%.*}"
ask "wait conversationList"
bare_frames=$(scroll_run "$steps")
probe_quit

probe_start "$bare" --empty
ask "wait bareRoot"
sleep 2
ask rss; empty_rss=$answer
probe_quit

# "frames <count> <mean> <p50> <p99> <max>" in ms.
field() { echo "$1" | awk -v i="$2" '{print $i}'; }
echo "list size: ${lw}x${lh}, $steps scroll steps of 200 px over $total rows"
echo "client frames (count mean p50 p99 max ms):   ${client_frames#frames }"
echo "bare ListView frames:                        ${bare_frames#frames }"
awk -v a="$(field "$client_frames" 3)" -v b="$(field "$bare_frames" 3)" \
  'BEGIN {printf "mean frame time, client / bare ListView:     %.2f\n", a / b}'
awk -v a="$(field "$client_frames" 5)" -v b="$(field "$bare_frames" 5)" \
  'BEGIN {printf "99th percentile, client / bare ListView:     %.2f\n", a / b}'
echo "resident memory at the home shell:           ${client_rss} KiB"
echo "resident memory of an empty Qt Quick window: ${empty_rss} KiB"
echo "difference:                                  $(( (client_rss - empty_rss) / 1024 )) MiB"
