#!/usr/bin/env bash
# The main job: builds the client and the local server (no test) and runs
# the client against the server, which starts in the background on its
# default port (18480) with its state under the build folder (kept, so the
# history survives the next run) and stops when the client exits.
#
#   scripts/run.sh [--control] [client arguments...]
#
# --control starts the server with its control routes on (--enable-control),
# for posting red packets and bills into the wallet by hand.
set -euo pipefail
cd "$(dirname "$0")/.."

server_options=()
if [ "${1:-}" = "--control" ]; then
  server_options+=(--enable-control)
  shift
fi

scripts/install-deps.sh

jobs="${QV_JOBS:-$(nproc)}"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs" --target quorvane quorvane-server

build=build/default
server="$build/server/quorvane-server"
client="$build/src/app/quorvane"
state="$build/server-state"
port=18480
mkdir -p "$state"

"$server" --state-dir "$state" "${server_options[@]}" &
server_pid=$!
stop_server() {
  if kill -0 "$server_pid" 2>/dev/null; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
}
trap stop_server EXIT

# Wait until the server accepts connections (at most 10 s).
for _ in $(seq 1 100); do
  if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "run: the local server did not start (is port $port taken?)" >&2
    exit 1
  fi
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    break
  fi
  sleep 0.1
done

if [ -x "$client" ]; then
  "$client" "$@"
else
  echo "run: the client ($client) is not built yet; the local server keeps running" \
       "on http://127.0.0.1:$port (Ctrl-C stops it)"
  wait "$server_pid"
fi
