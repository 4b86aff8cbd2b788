#!/usr/bin/env bash
# Whether the memory of chats comes back once they are closed: the built
# client under a real X server (Xvfb, its software OpenGL), against the
# bundled local server, on an account of many conversations of many messages
# each. A user opens each conversation from the list, scrolls it to its
# oldest message (the store's pages come as the list nears its top) and
# leaves it (Escape empties the detail pane); the process's memory
# (/proc/PID/smaps_rollup: Anonymous, Rss, Pss) is read at the home shell
# before the first chat, right after the last chat has closed, and 30 s later
# with the client idle, each as the difference to the home shell.
# The messages are put into the client's store before the measured start (as
# if received earlier), so the pages come from the store, not the network.
#
#   bench/memory_bench.sh [build-dir] [conversations] [messages]
#                                          default build/release 50 2000
#   MEMORY_BENCH_MAPS=<dir> bench/memory_bench.sh ...   also memory by mapping
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build/release}"
count="${2:-50}"
messages="${3:-2000}"
settle=30
client="$build/src/app/quorvane"
server="$build/server/quorvane-server"
for b in "$client" "$server"; do
  [ -x "$b" ] || { echo "memory_bench: $b is not built (cmake --preset release && cmake --build --preset release)" >&2; exit 2; }
done
command -v Xvfb >/dev/null || { echo "memory_bench: Xvfb is missing (scripts/install-deps.sh)" >&2; exit 2; }

work="$(mktemp -d)"
server_pid=""
xvfb_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 1 400); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "memory_bench: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"
unset QT_QPA_PLATFORM QT_QUICK_BACKEND WAYLAND_DISPLAY
export QUORVANE_SECRET_BACKEND=file
export QUORVANE_HOME="$work/home" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"

# A free pair of ports (REST, then the real-time socket at the next one),
# so that a test's server or another bench on the built-in port is no bother.
port_taken() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
port=$((20000 + RANDOM % 20000))
while port_taken "$port" || port_taken $((port + 1)); do port=$((port + 2)); done
export QUORVANE_SERVER="127.0.0.1:$port"
"$server" --port "$port" --state-dir "$work/server" \
  --seed-conversations "$count" --seed-messages 1 --seed-user demo1 >/dev/null 2>&1 &
server_pid=$!
for _ in $(seq 1 200); do port_taken $((port + 1)) && break; sleep 0.05; done
port_taken $((port + 1)) || { echo "memory_bench: the local server did not start" >&2; exit 1; }

probe_start() { coproc PROBE { exec "$client" --ui-probe 2>"$work/client.err"; }; client_pid=$PROBE_PID; }
ask() {
  printf '%s\n' "$1" >&"${PROBE[1]}"
  IFS= read -r answer <&"${PROBE[0]}" || { echo "memory_bench: the client is gone; its last messages:" >&2; tail -n 15 "$work/client.err" >&2; exit 1; }
}
probe_quit() { ask quit || true; wait "$client_pid" 2>/dev/null || true; }
until_answer() {  # until_answer <command> <expected>, 60 s at most
  for _ in $(seq 1 1200); do ask "$1"; [ "$answer" = "$2" ] && return 0; sleep 0.05; done
  echo "memory_bench: '$1' never answered '$2' (last: $answer)" >&2; exit 1
}
login() {
  ask "wait privacyConsentPage"
  [ "$answer" = found ] && ask "click consentAgreeButton"
  ask "wait loginPage"
  until_answer "prop appNavigator busy" "value false"
  ask "click loginUsernameField"; ask "type loginUsernameField demo1"
  ask "click loginPasswordField"; ask "type loginPasswordField demo1234"
  ask "click agreementCheck"; ask "click loginButton"
  ask "wait homeShell"; ask "resize 1200 800"; until_answer "prop appNavigator busy" "value false"
  ask "wait conversationList"
}
list_count() { ask "prop conversationList count"; echo "${answer#value }"; }
row_of() {  # the list row of a conversation id, -1 when not listed
  local n; n=$(list_count)
  for ((i = 0; i < n; i++)); do
    ask "row conversationList $i conversationId"
    [ "${answer#value }" = "$1" ] && { echo "$i"; return; }
  done
  echo -1
}
# The list pages in its rows as it is scrolled towards its end, as a user
# would scroll to reach an older conversation.
find_row() {  # find_row <conversation id>: its row, -1 when never listed
  local r
  for _ in $(seq 1 20); do
    r=$(row_of "$1")
    [ "$r" -ge 0 ] && { echo "$r"; return; }
    ask "scroll conversationList 3000"
    sleep 0.3
  done
  echo -1
}
# "<anonymous KiB> <rss KiB> <pss KiB>" of the client now.
memory() {
  awk '/^Anonymous:/ {a=$2} /^Rss:/ {r=$2} /^Pss:/ {p=$2} END {print a, r, p}' "/proc/$client_pid/smaps_rollup"
}
save_maps() {  # point
  [ -n "${MEMORY_BENCH_MAPS:-}" ] || return 0
  mkdir -p "$MEMORY_BENCH_MAPS"
  awk '/^[0-9a-f]+-[0-9a-f]+ / {n = ($6 == "" ? "[anon]" : $6)}
       /^Rss:/ {r[n] += $2} /^Anonymous:/ {v[n] += $2}
       END {for (k in r) printf "%8d %8d %s\n", r[k], v[k], k}' "/proc/$client_pid/smaps" |
    sort -rn >"$MEMORY_BENCH_MAPS/$1.txt"
}

# 1. First start: the login makes the account's store and lists the seeded
# conversations; then each gets its messages in the store, both senders.
probe_start
login
for _ in $(seq 1 600); do [ "$(list_count)" -ge "$count" ] && break; sleep 0.1; done
probe_quit
db="$(find "$QUORVANE_HOME" -name 'quorvane_*_v2.db' | head -n 1)"
python3 - "$db" "$messages" >"$work/conversations" <<'PY'
import sqlite3, sys, time
db, n = sys.argv[1], int(sys.argv[2])
c = sqlite3.connect(db)
me = db.rsplit("/", 1)[-1].split("_")[1]  # quorvane_<user id>_v2.db
rows = c.execute("SELECT id, peer_user_id, last_message_time FROM conversations WHERE id LIKE 'bulk_%'").fetchall()
for conv, peer, last in rows:
    # Each conversation's newest message at its listed time, so the list
    # keeps one order.
    last = int(last or time.time() * 1000)
    c.execute("DELETE FROM messages WHERE conversation_id = ?", (conv,))
    c.executemany(
        "INSERT INTO messages (id, conversation_id, sender_id, content, content_type, seq_id, is_recalled, "
        "is_deleted, created_at) VALUES (?, ?, ?, ?, 0, ?, 0, 0, ?)",
        [("%s_%d" % (conv, s), conv, peer if s % 3 else me,
          "message %d of %s, a line of ordinary text" % (s, conv), s, last - (n - s) * 60000)
         for s in range(1, n + 1)])
    c.execute("UPDATE conversations SET unread_count = 0 WHERE id = ?", (conv,))
# Newest first, the list's order, so that each is reached by scrolling on.
for (conv,) in c.execute("SELECT id FROM conversations WHERE id LIKE 'bulk_%' ORDER BY last_message_time DESC"):
    print(conv)
c.commit()
PY
mapfile -t conversations <"$work/conversations"
[ "${#conversations[@]}" -eq "$count" ] || { echo "memory_bench: the store lists ${#conversations[@]} of $count conversations" >&2; exit 1; }

# 2. Second start: the home shell, then every chat opened, read to its top
# and left.
probe_start
login
for _ in $(seq 1 600); do [ "$(list_count)" -ge "$count" ] && break; sleep 0.1; done
sleep 5   # the start-up's background work settles
read -r home_a home_r home_p <<<"$(memory)"
save_maps home
echo "memory_bench: home shell: anonymous $((home_a / 1024)) MiB; $count chats of $messages messages follow" >&2
opened=0
for conv in "${conversations[@]}"; do
  r=$(find_row "$conv")
  [ "$r" -ge 0 ] || { echo "memory_bench: $conv is not listed" >&2; exit 1; }
  ask "clickrow conversationList $r"
  [ "$answer" = clicked ] || { echo "memory_bench: opening $conv answered '$answer'" >&2; exit 1; }
  ask "wait messageList"
  [ "$answer" = found ] || { echo "memory_bench: the chat of $conv did not show" >&2; exit 1; }
  # Towards the oldest at a reading pace: the store's pages come at most one
  # per 400 ms as the list nears its top.
  for _ in $(seq 1 $((messages / 10 + 50))); do
    ask "scroll messageList -3000"
    ask "prop messageList count"; [ "${answer#value }" -ge "$messages" ] && break
    sleep 0.45
  done
  [ "${answer#value }" -ge "$messages" ] || { echo "memory_bench: $conv listed ${answer#value } of $messages" >&2; exit 1; }
  ask "keyboard Escape"
  until_answer "find messageList" missing
  opened=$((opened + 1))
  (( opened % 10 == 0 )) && echo "memory_bench: $opened chats, anonymous $(( $(memory | cut -d' ' -f1) / 1024 )) MiB" >&2
done
read -r after_a after_r after_p <<<"$(memory)"
save_maps after
sleep "$settle"
read -r later_a later_r later_p <<<"$(memory)"
save_maps later
probe_quit

mib() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }
dmib() { awk -v k="$1" 'BEGIN {printf "%+.1f", k / 1024}'; }
printf '%s conversations of %s messages each, opened, read to the top, left\n' "$count" "$messages"
printf '%-40s %12s %12s %12s\n' "point" "anon MiB" "RSS MiB" "PSS MiB"
printf '%-40s %12s %12s %12s\n' "home shell" "$(mib "$home_a")" "$(mib "$home_r")" "$(mib "$home_p")"
printf '%-40s %12s %12s %12s\n' "the last chat closed" "$(mib "$after_a")" "$(mib "$after_r")" "$(mib "$after_p")"
printf '%-40s %12s %12s %12s\n' "  above the home shell" "$(dmib $((after_a - home_a)))" "$(dmib $((after_r - home_r)))" "$(dmib $((after_p - home_p)))"
printf '%-40s %12s %12s %12s\n' "${settle} s later" "$(mib "$later_a")" "$(mib "$later_r")" "$(mib "$later_p")"
printf '%-40s %12s %12s %12s\n' "  above the home shell" "$(dmib $((later_a - home_a)))" "$(dmib $((later_r - home_r)))" "$(dmib $((later_p - home_p)))"
awk -v d=$((later_a - home_a)) 'BEGIN {printf "anonymous memory kept %s s later: %+.1f MiB, goal within 10 MiB: %s (%.2f of the goal)\n",
  '"$settle"', d / 1024, (d <= 10 * 1024 ? "met" : "missed"), d / (10 * 1024)}'
