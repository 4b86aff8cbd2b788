#!/usr/bin/env bash
# The moments feed in the built client, whole processes, offscreen with the
# software renderer, against the local server holding N posts of the
# signed-in user with 9 pictures each:
#  - scrolling the feed top to bottom twice (the feed pages posts in at its
#    end as it goes): the UI probe's frame times against a bare ListView of
#    the same number of plain rows of the cards' mean height
#    (bench/bare_list_window.cpp);
#  - the resident memory ceiling over the scrolling (sampled every 20
#    steps), against the bare list's over the same scrolling.
# The posts are written into the server's database between two starts of
# the server, and so are their pictures (320x240 JPEGs made with
# GStreamer's test source, a different URL for every picture of every post)
# as objects of the server's primary bucket, which it serves again after
# the restart: every tile the feed shows is fetched and decoded.
#
#   bench/moments_feed_bench.sh [build-dir] [posts] [step-px]
#                                default build/release 1000 400
# QV_BENCH_GRAB=<file.png> saves the window once the first page shows.
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build/release}"
count="${2:-1000}"
step="${3:-400}"
client="$build/src/app/quorvane"
bare="$build/bench/qv_bare_list_window"
server="$build/server/quorvane-server"
# A free pair of ports (REST, then the real-time socket at the next one),
# so that a test's server or another bench on the built-in port is no bother.
port_taken() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
port=$((20000 + RANDOM % 20000))
while port_taken "$port" || port_taken $((port + 1)); do port=$((port + 2)); done
export QUORVANE_SERVER="127.0.0.1:$port"
for b in "$client" "$bare" "$server"; do
  [ -x "$b" ] || { echo "moments_feed_bench: $b is not built" >&2; exit 2; }
done
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software QUORVANE_SECRET_BACKEND=file
work="$(mktemp -d)"
export QUORVANE_HOME="$work/home"
trap 'kill "${server_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

server_start() {
  "$server" --port "$port" --state-dir "$work/server" >/dev/null 2>&1 &
  server_pid=$!
  for _ in $(seq 1 100); do
    (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null && return 0
    sleep 0.1
  done
  echo "moments_feed_bench: the server did not start" >&2; return 1
}
server_stop() { kill "$server_pid"; wait "$server_pid" 2>/dev/null || true; }

# 1. The server makes its database; the posts go in while it is stopped.
server_start
server_stop
sdb="$(find "$work/server" -name '*.db' | head -n 1)"
mkdir -p "$work/pics"
for p in 0 7 9 10 11 13 14 15 16 18 19 20 21 22 23 24; do
  gst-launch-1.0 -q videotestsrc pattern=$p num-buffers=1 ! video/x-raw,width=320,height=240 \
    ! jpegenc quality=85 ! filesink location="$work/pics/$p.jpg"
done
python3 - "$sdb" "$count" "$port" "$work/pics" <<'PY'
import os, sqlite3, sys, time
db, n, port, pics = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
jpegs = [open(os.path.join(pics, f), "rb").read() for f in sorted(os.listdir(pics))]
c = sqlite3.connect(db)
user = c.execute("SELECT id FROM users WHERE username = 'demo1'").fetchone()[0]
now = int(time.time() * 1000)
for i in range(n):
    cur = c.execute("INSERT INTO moments (user_id, content, visibility_type, location_json, created_at) "
                    "VALUES (?, ?, 'PUBLIC', NULL, ?)", (user, "第 %d 条朋友圈：周末去爬山，风景很好。" % i, now - i * 60000))
    mid = cur.lastrowid
    keys = ["bench/m%d_%d.jpg" % (mid, k) for k in range(9)]
    c.executemany("INSERT INTO moment_medias (moment_id, url, type, sort_order, thumbnail_url) VALUES (?, ?, 'IMAGE', ?, ?)",
                  [(mid, "http://127.0.0.1:%s/oss/primary/%s" % (port, key), k,
                    "http://127.0.0.1:%s/oss/primary/%s" % (port, key)) for k, key in enumerate(keys)])
    c.executemany("INSERT OR REPLACE INTO oss_objects (bucket, object_key, content_type, bytes) VALUES ('primary', ?, 'image/jpeg', ?)",
                  [(key, jpegs[(mid * 9 + k) % len(jpegs)]) for k, key in enumerate(keys)])
c.commit()
PY
server_start

probe_start() { coproc PROBE { "$@" --ui-probe 2>/dev/null; }; }
ask() { printf '%s\n' "$1" >&"${PROBE[1]}"; IFS= read -r answer <&"${PROBE[0]}"; }
probe_quit() { ask quit || true; wait "$PROBE_PID" 2>/dev/null || true; }
until_answer() {
  for _ in $(seq 1 1200); do ask "$1"; [ "$answer" = "$2" ] && return 0; sleep 0.05; done
  echo "moments_feed_bench: '$1' never answered '$2' (last: $answer)" >&2; return 1
}
value() { ask "prop $1"; echo "${answer#value }"; }

# scroll_pass <list> <rows>: down by $step px a step until the list holds
# <rows> rows and stops moving (waiting for pages as they come), then back
# to the top; every 20 steps the resident set, its highest in $rss_max.
scroll_pass() {
  local last="" still=0 steps=0
  while :; do
    ask "scroll $1 $step"; steps=$((steps + 1))
    if [ $((steps % 20)) = 0 ]; then ask rss; [ "$answer" -gt "$rss_max" ] && rss_max=$answer; fi
    if [ "$answer" = "$last" ]; then
      still=$((still + 1))
      [ "$(value "$1 count")" -ge "$2" ] && [ $still -ge 2 ] && break
      [ $still -gt 600 ] && { echo "moments_feed_bench: $1 stopped at $(value "$1 count") rows" >&2; return 1; }
      sleep 0.05
    else
      still=0
    fi
    last=$answer
  done
  ask "scroll $1 -100000000"
}

# 2. The client: sign in, the discover tab, the feed.
probe_start "$client"
ask "wait privacyConsentPage"
[ "$answer" = found ] && ask "click consentAgreeButton"
ask "wait loginPage"
until_answer "prop appNavigator busy" "value false"
# A user's hand: a click gives the field the focus, then the keys.
ask "click loginUsernameField"; ask "type loginUsernameField demo1"
ask "click loginPasswordField"; ask "type loginPasswordField demo1234"
ask "click agreementCheck"; ask "click loginButton"
ask "wait homeShell"; ask "resize 1200 800"; until_answer "prop appNavigator busy" "value false"
ask "click railTab2"; ask "wait discoverMomentsCard"; ask "click discoverMomentsCard"
ask "wait momentsFeedList"
until_answer "prop momentsFeedList count" "value 10"
sleep 2
[ -n "${QV_BENCH_GRAB:-}" ] && ask "grab $QV_BENCH_GRAB"
ask rss; rss_start=$answer; rss_max=$rss_start
ask frames
scroll_pass momentsFeedList "$count"
scroll_pass momentsFeedList "$count"
ask frames; client_frames=$answer
client_rss=$rss_max
rows=$(value "momentsFeedList count")
lw=$(value "momentsFeedList width"); lh=$(value "momentsFeedList height")
ch=$(value "momentsFeedList contentHeight")
probe_quit
row_h=$(awk -v h="$ch" -v n="$rows" 'BEGIN {printf "%d", h / n}')

# 3. The bare list: the same rows, the cards' mean height.
probe_start "$bare" --rows "$rows" --list-size "${lw%.*}x${lh%.*}" --row-height "$row_h"
ask "wait conversationList"
sleep 2
ask rss; bare_start=$answer; rss_max=$bare_start
ask frames
scroll_pass conversationList "$rows"
scroll_pass conversationList "$rows"
ask frames; bare_frames=$answer
bare_rss=$rss_max
probe_quit

field() { echo "$1" | awk -v i="$2" '{print $i}'; }
echo "feed: $rows posts of 9 pictures, ${lw}x${lh}, mean card height $row_h px, two passes of $step px steps"
echo "client frames (count mean p50 p99 max ms):  ${client_frames#frames }"
echo "bare ListView frames:                       ${bare_frames#frames }"
awk -v a="$(field "$client_frames" 3)" -v b="$(field "$bare_frames" 3)" \
  'BEGIN {printf "mean frame time, client / bare ListView:    %.2f\n", a / b}'
awk -v a="$(field "$client_frames" 5)" -v b="$(field "$bare_frames" 5)" \
  'BEGIN {printf "99th percentile, client / bare ListView:    %.2f\n", a / b}'
echo "resident memory ceiling, client: ${client_rss} KiB (feed opened: ${rss_start} KiB)"
echo "resident memory ceiling, bare:   ${bare_rss} KiB (shown: ${bare_start} KiB)"
awk -v a="$client_rss" -v b="$bare_rss" 'BEGIN {printf "ceiling, client / bare ListView:             %.2f\n", a / b}'
