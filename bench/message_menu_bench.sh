#!/usr/bin/env bash
# A message's menu and a merged forward in the built client, whole processes,
# offscreen with the software renderer, against the local server. The chat
# with demo2 is paged back until it lists a number of rows; then:
# 1. the menu of its newest row is opened by a right click, again and again,
#    each time until its opening has played, and closed by a tap beside it;
#    the frames from each click to the end of its opening (the first one
#    holds the click's handling: the menu's entries, the window's still and
#    its softening);
# 2. a multi-select of a number of rows (the menu's "多选", then a tap on
#    each further row) is forwarded merged to the chat with demo3: the frame
#    from the picker's confirmation (the record of the selected messages
#    built and sent) to its swap.
# The yardstick of both is a bare Popup over a bare ListView of as many rows
# (bench/bare_list_window.cpp --popup), opened by a right click on a row the
# same way. The figures come from a second start, on a store that holds the
# messages.
#
#   bench/message_menu_bench.sh [build-dir] [messages] [rows-listed] [opens] [selected]
#                                       default build/release 3000 1500 30 100
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build/release}"
count="${2:-3000}"
target="${3:-1500}"  # rows listed before the measured runs
opens="${4:-30}"     # menu openings measured
selected="${5:-100}" # messages of the merged forward
client="$build/src/app/quorvane"
bare="$build/bench/qv_bare_list_window"
server="$build/server/quorvane-server"
port=$(sed -n 's/^QV_LOCAL_SERVER_PORT:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null)
port=${port:-18480}
for b in "$client" "$bare" "$server"; do
  [ -x "$b" ] || { echo "message_menu_bench: $b is not built (cmake --preset release && cmake --build --preset release)" >&2; exit 2; }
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
  for _ in $(seq 1 6000); do ask "$1"; [ "$answer" = "$2" ] && return 0; sleep 0.01; done
  echo "message_menu_bench: '$1' never answered '$2' (last: $answer)" >&2; return 1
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
row_of() {  # the list row of a conversation id, -1 when not listed
  ask "prop conversationList count"; local n=${answer#value }
  for ((i = 0; i < n; i++)); do
    ask "row conversationList $i conversationId"
    [ "${answer#value }" = "$1" ] && { echo "$i"; return; }
  done
  echo -1
}

# First start: the store is made; the chat with demo2 gets the messages as
# rows, every third one demo1's own.
probe_start "$client"
login
for _ in $(seq 1 300); do ask "prop conversationList count"; [ "${answer#value }" != 0 ] && break; sleep 0.1; done
probe_quit
db="$(find "$QUORVANE_HOME" -name 'quorvane_*_v2.db' | head -n 1)"
read -r conv other < <(python3 - "$db" "$count" <<'PY'
import sqlite3, sys, time
db, n = sys.argv[1], int(sys.argv[2])
c = sqlite3.connect(db)
# The demo accounts' one-to-one chats, by the peer's id: demo2's, then demo3's.
rows = c.execute("SELECT id, peer_user_id FROM conversations WHERE type = 0 ORDER BY CAST(peer_user_id AS INTEGER)").fetchall()
(conv, peer), (other, _) = rows[0], rows[1]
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
print(conv, other)
PY
)

# Second start: the chat opens and is paged back until it lists the rows,
# then shown at its newest again.
probe_start "$client"
login
for _ in $(seq 1 300); do r=$(row_of "$conv"); [ "$r" -ge 0 ] && break; sleep 0.1; done
ask "clickrow conversationList $r"
ask "wait messageList"
for _ in $(seq 1 300); do ask "prop messageList count"; [ "${answer#value }" -ge 20 ] && break; sleep 0.1; done
sleep 2  # the opening road's background work settles
for _ in $(seq 1 400); do
  ask "scroll messageList -3000"
  sleep 0.45
  ask "prop messageList count"; [ "${answer#value }" -ge "$target" ] && break
done
ask "prop messageList count"; listed=${answer#value }
ask "call messageList positionViewAtBeginning"
sleep 1

# The frames of each opening, from its click to its last frame: the first
# (the click's own) and the mean of them all.
open_runs() {  # open_runs <list> <shown item> <item whose tap closes>
  local firsts=() means=()
  for _ in $(seq 1 "$opens"); do
    ask frames
    ask "clickrow $1 0 right"
    until_answer "find $2" found
    sleep 0.4  # the opening's frames (200 ms)
    ask frames
    read -r _ _ mean _ _ max <<<"$answer"
    firsts+=("$max"); means+=("$mean")
    ask "click $3"
    until_answer "find $2" missing
  done
  printf '%s\n' "${firsts[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.3f %.3f ", a[int((NR+1)/2)], a[NR]}'
  printf '%s\n' "${means[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.3f\n", a[int((NR+1)/2)]}'
}
client_opens=$(open_runs messageList messageContextMenu messageMenuBubbleCopy)

# The merged forward of the selected rows.
ask "clickrow messageList 0 right"
until_answer "prop messageContextMenu settled" "value true"
for i in $(seq 0 12); do
  ask "prop bubbleMenuItem$i label"; [ "$answer" = "value 多选" ] && { ask "click bubbleMenuItem$i"; break; }
done
until_answer "find messageContextMenu" missing
ask "wait messageSelectionBar"
for i in $(seq 1 $((selected - 1))); do ask "clickrow messageList $i"; done
ask "call messageList positionViewAtBeginning"
ask "click selectionForwardMerged"
ask "wait forwardTarget_$other"
until_answer "prop appNavigator busy" "value false"
ask "click forwardTarget_$other"
until_answer "prop forwardPickerConfirmText text" "value 确认转发"
sleep 0.5
ask frames
ask "click forwardPickerConfirm"
until_answer "find forwardTargetPicker" missing
sleep 0.5
ask frames; read -r _ _ _ _ _ forward_max <<<"$answer"
probe_quit

probe_start "$bare" --rows "$listed" --popup
ask "wait conversationList"
bare_opens=$(open_runs conversationList barePopup barePopupVeil)
probe_quit

read -r c_first c_worst c_mean <<<"$client_opens"
read -r b_first b_worst b_mean <<<"$bare_opens"
echo "chat listing $listed rows; $opens openings, each from its right click to the end of its opening (ms)"
echo "message menu: first frame median $c_first, worst $c_worst; mean frame median $c_mean"
echo "bare Popup:   first frame median $b_first, worst $b_worst; mean frame median $b_mean"
awk -v a="$c_first" -v b="$b_first" 'BEGIN {printf "first frame, menu / bare Popup:           %.2f\n", a / b}'
awk -v a="$c_mean" -v b="$b_mean" 'BEGIN {printf "mean frame, menu / bare Popup:            %.2f\n", a / b}'
echo "merged forward of $selected selected messages: the confirmation's frames, longest $forward_max ms"
awk -v a="$forward_max" -v b="$b_first" 'BEGIN {printf "merged forward / bare Popup first frame:  %.2f\n", a / b}'
