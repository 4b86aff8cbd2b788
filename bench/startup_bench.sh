#!/usr/bin/env bash
# Cold start and memory of the client, whole processes, offscreen:
#  - start to the first frame of the login page, against an empty Qt Quick
#    window started the same way (bench/empty_quick_window.cpp), in pairs
#    (client, yardstick, client, ...), medians and the median of the ratios;
#  - resident memory of the client at the home shell after a login of a demo
#    account on the bundled local server.
#
#   bench/startup_bench.sh [build-dir] [runs]     default build/release, 15
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build/release}"
runs="${2:-15}"
client="$build/src/app/quorvane"
empty="$build/bench/qv_empty_quick_window"
server="$build/server/quorvane-server"
for b in "$client" "$empty" "$server"; do
  [ -x "$b" ] || { echo "startup_bench: $b is not built (cmake --preset release && cmake --build --preset release)" >&2; exit 2; }
done
export QT_QPA_PLATFORM=offscreen
work="$(mktemp -d)"
trap 'kill "${server_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

# A home whose consent is given, so the first view is the login page.
export QUORVANE_HOME="$work/home"
printf 'wait privacyConsentPage\nclick consentAgreeButton\nwait loginPage\nquit\n' |
  "$client" --ui-probe >/dev/null 2>&1

now_us() { echo $(( $(date +%s%N) / 1000 )); }
client_us=()
empty_us=()
for _ in $(seq 1 "$runs"); do
  t0=$(now_us)
  printf 'wait loginPage\nquit\n' | "$client" --ui-probe >/dev/null 2>&1
  t1=$(now_us)
  "$empty" >/dev/null 2>&1
  t2=$(now_us)
  client_us+=($((t1 - t0)))
  empty_us+=($((t2 - t1)))
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ratios=()
for i in "${!client_us[@]}"; do
  ratios+=("$(awk -v a="${client_us[$i]}" -v b="${empty_us[$i]}" 'BEGIN {printf "%.3f", a / b}')")
done
echo "cold start to the login page's first frame: median $(( $(median "${client_us[@]}") / 1000 )) ms"
echo "empty Qt Quick window to its first frame:   median $(( $(median "${empty_us[@]}") / 1000 )) ms"
echo "ratio (pairwise median):                    $(median "${ratios[@]}")"

# Memory at the home shell: the local server with its demo accounts, a login.
"$server" --port 18480 --state-dir "$work/server" >/dev/null 2>&1 &
server_pid=$!
for _ in $(seq 1 100); do
  (exec 3<>/dev/tcp/127.0.0.1/18480) 2>/dev/null && break
  sleep 0.1
done
rss="$( { printf 'wait loginPage\n'; sleep 1
          printf 'set loginUsernameField demo1\nset loginPasswordField demo1234\nclick agreementCheck\nclick loginButton\nwait homeShell\n'
          sleep 2; printf 'rss\nquit\n'; } | "$client" --ui-probe 2>/dev/null | tail -n 2 | head -n 1)"
echo "resident memory at the home shell:          ${rss} KiB"
