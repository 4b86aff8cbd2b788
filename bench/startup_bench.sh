#!/usr/bin/env bash
# Start-up and memory of the client as a new user sees it: under a real X
# server (Xvfb, with its software OpenGL), a fresh profile per run, no network
# beyond the bundled local server on loopback, beside two yardsticks started
# the same way in the same run (bench/empty_quick_window.cpp): a Qt Quick
# window with two lines of Chinese text, for the home shell, and a window of
# plain Qt Quick items with the consent page's kinds of drawing
# (bench/consent_yardstick.qml), for the first window. Per run, after one
# warm-up run:
#  - the yardsticks and the client to their first mapped window (the
#    client's is the consent page): wall time from exec, CPU time of the
#    process, resident / proportional / private memory (smaps_rollup);
#  - the client at the home shell after a login of demo1 on the local server;
#  - the client at the home shell with its conversation list rendered after a
#    warm start (the same profile again, its account saved) on an account of
#    10,000 conversations (the server's seeding options).
# Medians, then each as the ratio or difference to its yardstick's medians.
#
#   bench/startup_bench.sh [build-dir] [runs]     default build/release, 5
#   STARTUP_BENCH_MAPS=<dir> bench/startup_bench.sh ...   also memory by mapping
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build/release}"
runs="${2:-5}"
client="$build/src/app/quorvane"
yardstick="$build/bench/qv_empty_quick_window"
server="$build/server/quorvane-server"
# The port the client and the server were built with.
port=$(sed -n 's/^QV_LOCAL_SERVER_PORT:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null)
port=${port:-18480}
for b in "$client" "$yardstick" "$server"; do
  [ -x "$b" ] || { echo "startup_bench: $b is not built (cmake --preset release && cmake --build --preset release)" >&2; exit 2; }
done
command -v Xvfb >/dev/null || { echo "startup_bench: Xvfb is missing (scripts/install-deps.sh)" >&2; exit 2; }

work="$(mktemp -d)"
server_pid=""
xvfb_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The X server, on a display number it picks itself.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 1 400); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "startup_bench: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"
unset QT_QPA_PLATFORM QT_QUICK_BACKEND WAYLAND_DISPLAY
export QUORVANE_SECRET_BACKEND=file

port_taken() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
start_server() {  # extra options...
  if port_taken "$port" || port_taken $((port + 1)); then
    echo "startup_bench: port $port or $((port + 1)) is taken (a test's server?); the client talks to its local server there" >&2
    exit 2
  fi
  "$server" --port "$port" "$@" >/dev/null 2>&1 &
  server_pid=$!
  for _ in $(seq 1 200); do
    kill -0 "$server_pid" 2>/dev/null || break
    port_taken $((port + 1)) && return 0
    sleep 0.05
  done
  echo "startup_bench: the local server did not start" >&2; exit 1
}
stop_server() { kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; server_pid=""; }

# A fresh profile: the client's home and the toolkit's caches and settings.
fresh_profile() {  # dir
  rm -rf "$1"; mkdir -p "$1/home" "$1/cache" "$1/config"
}
use_profile() {  # dir
  export QUORVANE_HOME="$1/home" XDG_CACHE_HOME="$1/cache" XDG_CONFIG_HOME="$1/config"
}

now_ns() { date +%s%N; }
# "<wall ms> <cpu ms> <rss KiB> <pss KiB> <private KiB>" of process $1 started at $2 ns.
figures() {
  local pid=$1 t0=$2 t1 cpu
  t1=$(now_ns)
  cpu=$(awk '{printf "%d", $1 / 1000000}' "/proc/$pid/schedstat")
  awk -v wall=$(( (t1 - t0) / 1000000 )) -v cpu="$cpu" '
    /^Rss:/ {r=$2} /^Pss:/ {p=$2} /^Private_(Clean|Dirty):/ {v+=$2}
    END {print wall, cpu, r, p, v}' "/proc/$pid/smaps_rollup"
}

# The client driven by its UI probe: ask() sends one command, reads one answer.
client_start() {
  client_t0=$(now_ns)
  coproc CLIENT { exec "$client" --ui-probe 2>"$work/client.err"; }
  client_pid=$CLIENT_PID
}
ask() {
  local answer
  printf '%s\n' "$1" >&"${CLIENT[1]}"
  IFS= read -r answer <&"${CLIENT[0]}" || answer="(client gone)"
  [ "$answer" = "$2" ] && return 0
  echo "startup_bench: '$1' answered '$answer'; the client's last messages:" >&2
  tail -n 15 "$work/client.err" >&2
  exit 1
}
client_quit() {
  printf 'quit\n' >&"${CLIENT[1]}" 2>/dev/null || true
  wait "$client_pid" 2>/dev/null || true
}
login_demo1() {
  ask "set loginUsernameField demo1" set
  ask "set loginPasswordField demo1234" set
  ask "click agreementCheck" clicked
  ask "click loginButton" clicked
}

declare -A rows
record() { rows[$1]+="$2"$'\n'; }
# With STARTUP_BENCH_MAPS=<dir>, the resident and private memory of each
# mapping (file, [heap], anonymous) at each point of the last run, largest first.
save_maps() {  # pid point
  [ -n "${STARTUP_BENCH_MAPS:-}" ] || return 0
  mkdir -p "$STARTUP_BENCH_MAPS"
  awk '/^[0-9a-f]+-[0-9a-f]+ / {n = ($6 == "" ? "[anon]" : $6)}
       /^Rss:/ {r[n] += $2} /^Private_(Clean|Dirty):/ {v[n] += $2}
       END {for (k in r) printf "%8d %8d %s\n", r[k], v[k], k}' "/proc/$1/smaps" |
    sort -rn >"$STARTUP_BENCH_MAPS/$2.txt"
}

yardstick_run() {  # text|drawing
  fresh_profile "$work/y"; use_profile "$work/y"
  local t0 answer args=()
  [ "$1" = drawing ] && args=(bench/consent_yardstick.qml)
  t0=$(now_ns)
  coproc YARD { exec "$yardstick" "${args[@]}" 2>/dev/null; }
  local pid=$YARD_PID
  IFS= read -r answer <&"${YARD[0]}"
  [ "$answer" = found ] || { echo "startup_bench: the $1 yardstick did not show" >&2; exit 1; }
  record "yardstick_$1" "$(figures "$pid" "$t0")"
  save_maps "$pid" "yardstick_$1"
  printf 'quit\n' >&"${YARD[1]}"
  wait "$pid" 2>/dev/null || true
}

first_window_and_login_run() {  # keep-profile-as
  fresh_profile "$work/c"; use_profile "$work/c"
  client_start
  ask "wait privacyConsentPage" found
  record first "$(figures "$client_pid" "$client_t0")"
  save_maps "$client_pid" first
  ask "click consentAgreeButton" clicked
  ask "wait loginPage" found
  # The page transition takes no input until it has ended.
  sleep 3
  login_demo1
  ask "wait homeShell" found
  record home "$(figures "$client_pid" "$client_t0")"
  save_maps "$client_pid" home
  client_quit
}

warm_run() {
  rm -rf "$work/w"; cp -a "$work/warm" "$work/w"; use_profile "$work/w"
  client_start
  ask "wait loginPage" found
  login_demo1
  ask "wait tileTitle" found
  record warm "$(figures "$client_pid" "$client_t0")"
  save_maps "$client_pid" warm
  client_quit
}

echo "startup_bench: Xvfb on $DISPLAY, $runs runs after a warm-up" >&2
start_server
yardstick_run text; yardstick_run drawing; first_window_and_login_run; rows=()
for _ in $(seq 1 "$runs"); do
  yardstick_run text
  yardstick_run drawing
  first_window_and_login_run
done
stop_server

# The saved session on an account of 10,000 conversations: one first login
# fills the profile's store; each run starts from a copy of that profile.
start_server --seed-conversations 10000 --seed-messages 1 --seed-user demo1
fresh_profile "$work/warm"; use_profile "$work/warm"
client_start
ask "wait privacyConsentPage" found
ask "click consentAgreeButton" clicked
ask "wait loginPage" found
sleep 3
login_demo1
ask "wait tileTitle" found
# The first sync of the list has ended once the store stops growing.
db_size() { du -sb "$work/warm/home" | cut -f1; }
last=-1
while [ "$(db_size)" != "$last" ]; do last=$(db_size); sleep 2; done
client_quit
warm_run; rows[warm]=""
for _ in $(seq 1 "$runs"); do
  yardstick_run text
  warm_run
done
stop_server

median_col() {  # key column
  printf '%s' "${rows[$1]}" | awk -v c="$2" 'NF {print $c}' | sort -n |
    awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}
mib() { awk -v k="$1" 'BEGIN {printf "%.0f", k / 1024}'; }
dmib() { awk -v k="$1" 'BEGIN {printf "%+.0f", k / 1024}'; }
yardstick_figures() {  # kind: "wall cpu rss pss private" medians
  echo "$(median_col "yardstick_$1" 1) $(median_col "yardstick_$1" 2) $(median_col "yardstick_$1" 3)" \
       "$(median_col "yardstick_$1" 4) $(median_col "yardstick_$1" 5)"
}
printf '%-34s %8s %8s %9s %9s %9s\n' "point (median of $runs)" "wall ms" "cpu ms" "RSS MiB" "PSS MiB" "priv MiB"
for kind in text drawing; do
  read -r yw yc yr yp yv <<<"$(yardstick_figures $kind)"
  printf '%-34s %8s %8s %9s %9s %9s\n' "yardstick: $kind window" "$yw" "$yc" "$(mib "$yr")" "$(mib "$yp")" "$(mib "$yv")"
done
for key in first home warm; do
  case $key in
    first) label="client: first window (consent)"; kind=drawing;;
    home) label="client: home shell after login"; kind=text;;
    warm) label="client: warm start, 10k list shown"; kind=text;;
  esac
  read -r yw yc yr yp yv <<<"$(yardstick_figures $kind)"
  w=$(median_col $key 1); c=$(median_col $key 2)
  r=$(median_col $key 3); p=$(median_col $key 4); v=$(median_col $key 5)
  printf '%-34s %8s %8s %9s %9s %9s\n' "$label" "$w" "$c" "$(mib "$r")" "$(mib "$p")" "$(mib "$v")"
  printf '%-34s %7.2fx %7.2fx %9s %9s %9s\n' "  against the $kind yardstick" \
    "$(awk -v a="$w" -v b="$yw" 'BEGIN {print a / b}')" "$(awk -v a="$c" -v b="$yc" 'BEGIN {print a / b}')" \
    "$(dmib $((r - yr)))" "$(dmib $((p - yp)))" "$(dmib $((v - yv)))"
done
