#!/usr/bin/env bash
# Scrolling a conversation of many messages in the built client, whole
# processes, offscreen with the software renderer, against the local server:
# the UI probe's frame times (the work of each scroll step up to its frame on
# screen) over the chat page's message list, against a bare ListView of plain
# text rows of the same count and size (bench/bare_list_window.cpp) scrolled
# the same distance. The chat list is first scrolled towards older messages
# until it lists a number of rows (pages come from the store as it nears its
# oldest row; those frames are reported too), then scrolled back over them a
# step a frame: the measured run. With those rows listed, keys are typed
# into the chat's input one at a time, each once the previous one is on
# screen: the time from each key to its frame on screen (the key handled,
# every binding, layout and list update it caused, then the drawing),
# against a bare TextArea in a window of its own (the same binary with
# --text-area) typed into the same way.
# The figures come from a second start, on a store that holds the messages.
#
#   bench/chat_bench.sh [build-dir] [messages] [scroll-steps] [rows-listed] [keys]
#                                       default build/release 100000 400 1500 200
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build/release}"
count="${2:-100000}"
steps="${3:-400}"
target="${4:-1500}"  # rows listed before the measured scroll
keys="${5:-200}"     # keystrokes typed into the input
client="$build/src/app/quorvane"
bare="$build/bench/qv_bare_list_window"
server="$build/server/quorvane-server"
# The port the client and the server were built with.
port=$(sed -n 's/^QV_LOCAL_SERVER_PORT:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null)
port=${port:-18480}
for b in "$client" "$bare" "$server"; do
  [ -x "$b" ] || { echo "chat_bench: $b is not built (cmake --preset release && cmake --build --preset release)" >&2; exit 2; }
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
until_answer() {  # until_answer <command> <expected>, 60 s at most
  for _ in $(seq 1 1200); do ask "$1"; [ "$answer" = "$2" ] && return 0; sleep 0.05; done
  echo "chat_bench: '$1' never answered '$2' (last: $answer)" >&2; return 1
}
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
# The list row of a conversation id, -1 when not listed.
row_of() {
  ask "prop conversationList count"; local n=${answer#value }
  for ((i = 0; i < n; i++)); do
    ask "row conversationList $i conversationId"
    [ "${answer#value }" = "$1" ] && { echo "$i"; return; }
  done
  echo -1
}

# 1. First start: a login makes the account's store and lists its
# conversations; the one-to-one conversation with demo2 then gets the
# messages as rows (as if paged in before), one a minute, both senders.
probe_start "$client"
login
for _ in $(seq 1 300); do ask "prop conversationList count"; [ "${answer#value }" != 0 ] && break; sleep 0.1; done
probe_quit
db="$(find "$QUORVANE_HOME" -name 'quorvane_*_v2.db' | head -n 1)"
conv=$(python3 - "$db" "$count" <<'PY'
import sqlite3, sys, time
db, n = sys.argv[1], int(sys.argv[2])
c = sqlite3.connect(db)
row = c.execute("SELECT id, peer_user_id FROM conversations WHERE type = 0 AND peer_user_name = 'demo2' "
                "UNION ALL SELECT id, peer_user_id FROM conversations WHERE type = 0 LIMIT 1").fetchone()
conv, peer = row
me = db.rsplit("/", 1)[-1].split("_")[1]  # quorvane_<user id>_v2.db
c.execute("DELETE FROM messages WHERE conversation_id = ?", (conv,))
now = int(time.time() * 1000)
c.executemany(
    "INSERT INTO messages (id, conversation_id, sender_id, content, content_type, seq_id, is_recalled, "
    "is_deleted, created_at) VALUES (?, ?, ?, ?, 0, ?, 0, 0, ?)",
    [("bench_%d" % s, conv, peer if s % 3 else me,
      "message %d of the bench conversation, a line of ordinary text" % s, s, now - (n - s) * 60000)
     for s in range(1, n + 1)])
c.execute("UPDATE conversations SET unread_count = 0 WHERE id = ?", (conv,))
c.commit()
print(conv)
PY
)

# 2. Second start: open the conversation, then scroll towards older messages.
probe_start "$client"
login
for _ in $(seq 1 300); do r=$(row_of "$conv"); [ "$r" -ge 0 ] && break; sleep 0.1; done
ask "clickrow conversationList $r"
ask "wait messageList"
for _ in $(seq 1 300); do ask "prop messageList count"; [ "${answer#value }" -ge 20 ] && break; sleep 0.1; done
sleep 2   # the opening road's background work settles
ask "prop messageList width"; lw=${answer#value }
ask "prop messageList height"; lh=${answer#value }
scroll_run() {  # scroll_run <list> <pixels a step>: frame times of the steps
  ask frames
  for _ in $(seq 1 "$steps"); do ask "scroll $1 $2"; done
  ask frames; echo "$answer"
}
# 2a. Towards older messages at a reading pace: a long step, then the time
# the page takes to come (the store's pages of 30, at most one per 400 ms),
# until $target rows are listed. Its frames include the pages' merges.
ask frames
for _ in $(seq 1 200); do
  ask "scroll messageList -3000"
  sleep 0.45
  ask "prop messageList count"; [ "${answer#value }" -ge "$target" ] && break
done
ask frames; paging_frames=$answer
ask "prop messageList count"; loaded=${answer#value }
# 2b. Back towards the newest over the listed rows, a step a frame.
ask "prop messageList contentY"; from_y=${answer#value }
client_frames=$(scroll_run messageList 200)
ask "prop messageList contentY"; to_y=${answer#value }
# 2c. Keystrokes with the rows still listed.
key_run() {  # key_run: the keystrokes' frames, each from its key to its swap
  ask "keystroke composerInput a"  # the input takes the focus
  ask frames
  for _ in $(seq 1 "$keys"); do ask "keystroke composerInput a"; done
  ask frames; echo "$answer"
}
ask "prop messageList count"; listed_at_keys=${answer#value }
client_keys=$(key_run)
probe_quit

probe_start "$bare" --rows "$count" --list-size "${lw%.*}x${lh%.*}"
ask "wait conversationList"
bare_frames=$(scroll_run conversationList 200)
probe_quit

probe_start "$bare" --empty --text-area
ask "wait composerInput"
bare_keys=$(key_run)
probe_quit

field() { echo "$1" | awk -v i="$2" '{print $i}'; }
echo "list size: ${lw}x${lh}, conversation of $count messages, $loaded rows listed"
echo "client, paging towards older (count mean p50 p99 max ms): ${paging_frames#frames }"
echo "$steps scroll steps of 200 px (the chat list moved from contentY $from_y to $to_y):"
echo "client frames (count mean p50 p99 max ms):   ${client_frames#frames }"
echo "bare ListView frames:                        ${bare_frames#frames }"
awk -v a="$(field "$client_frames" 3)" -v b="$(field "$bare_frames" 3)" \
  'BEGIN {printf "mean frame time, client / bare ListView:     %.2f\n", a / b}'
awk -v a="$(field "$client_frames" 5)" -v b="$(field "$bare_frames" 5)" \
  'BEGIN {printf "99th percentile, client / bare ListView:     %.2f\n", a / b}'
echo "$keys keystrokes in the input, $listed_at_keys rows listed, each from its key to its frame (count mean p50 p99 max ms):"
echo "client:                                      ${client_keys#frames }"
echo "bare TextArea:                               ${bare_keys#frames }"
awk -v a="$(field "$client_keys" 3)" -v b="$(field "$bare_keys" 3)" \
  'BEGIN {printf "mean keystroke, client / bare TextArea:      %.2f\n", a / b}'
awk -v a="$(field "$client_keys" 5)" -v b="$(field "$bare_keys" 5)" \
  'BEGIN {printf "99th percentile, client / bare TextArea:     %.2f\n", a / b}'
