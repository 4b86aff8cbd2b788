#!/usr/bin/env bash
# Builds the libFuzzer targets of the frame decoders with clang and runs each
# for a while from its seed corpus.
#
#   scripts/fuzz.sh [seconds]      seconds per target, default 60
#                                  (or QV_FUZZ_SECONDS)
#
# Targets: envelope (binary frames -> events), json_event (JSON text
# frames -> events), content (message contents -> previews, bubbles,
# Markdown), and the dispatch driver of the sanitizer build (frames
# through the WebSocket client's dispatch into its store). Both run side by side, so the wall time is the build
# (about 45 s from scratch, nothing when the sources are unchanged) plus the
# given seconds. Exits non-zero when a target finds a crash, a sanitizer
# report, a broken codec promise, a leak or a time-out; the reproducer is in
# build/fuzz/artifacts/<target>/ and the log in build/fuzz/<target>.log.
# Inputs that found new coverage are kept in build/fuzz/corpus/<target>/;
# the seeds in tests/fuzz/corpus/ are never written to.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-${QV_FUZZ_SECONDS:-60}}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "fuzz: seconds must be a positive integer, got '$seconds'" >&2
  exit 2
fi

cxx="${QV_FUZZ_CXX:-clang++-14}"
command -v "$cxx" >/dev/null || cxx=clang++
command -v "$cxx" >/dev/null || { echo "fuzz: clang++ not found" >&2; exit 2; }
command -v protoc >/dev/null || { echo "fuzz: protoc not found" >&2; exit 2; }

out=build/fuzz
gen="$out/gen"
obj="$out/obj"
mkdir -p "$gen" "$obj"

sanitize="-fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined"
# shellcheck disable=SC2207
qt_flags=($(pkg-config --cflags Qt6Core))
# shellcheck disable=SC2207
libs=($(pkg-config --libs Qt6Core protobuf) -pthread)
common=(-std=c++20 -gline-tables-only -fno-omit-frame-pointer -fPIC -fsanitize=fuzzer-no-link)
cxxflags=("${common[@]}" -O1 $sanitize -DQT_NO_KEYWORDS -DQV_LIBFUZZER
          -Isrc -Itests/fuzz -isystem "$gen" "${qt_flags[@]}")
# The schema's generated code is by far the longest compile (over 60,000
# lines): unoptimised and under AddressSanitizer only, it builds in a
# quarter of the time and still has coverage for the fuzzer to follow.
schema_flags=("${common[@]}" -O0 -fsanitize=address -w -isystem "$gen")

library_sources=(src/protocol/*.cpp)
# The message content parsers: pure code of their own library.
content_sources=(src/im/content/content_types.cpp src/im/content/media_content.cpp
                 src/im/content/message_text.cpp src/im/content/markdown_blocks.cpp
                 src/im/content/code_highlighter.cpp src/core/sdk/payload_readers.cpp
                 src/core/sdk/html_text.cpp)
targets=(envelope json_event content)

# Rebuild only when a source, the schema, this script or the compiler changed.
stamp="$out/inputs.sha256"
inputs_hash="$( { cat src/protocol/*.proto src/protocol/*.h src/protocol/*.cpp tests/fuzz/*.h \
                    "${content_sources[@]}" src/im/content/*.h tests/fuzz/*.cpp "$0"; "$cxx" --version; } | sha256sum | cut -d' ' -f1)"
binaries_present=1
for t in "${targets[@]}"; do [ -x "$out/${t}_fuzzer" ] || binaries_present=0; done

if [ "$binaries_present" -eq 1 ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$inputs_hash" ]; then
  echo "fuzz: targets up to date"
else
  echo "fuzz: building with $cxx"
  rm -f "$stamp"
  protoc --proto_path=src --cpp_out="$gen" src/protocol/tavenmore.proto

  # Everything compiles in parallel; libFuzzer's main comes in at the link.
  pids=()
  compile() {  # source object
    "$cxx" "${cxxflags[@]}" -c "$1" -o "$2" &
    pids+=($!)
  }
  "$cxx" "${schema_flags[@]}" -c "$gen/protocol/tavenmore.pb.cc" -o "$obj/tavenmore.pb.o" &
  pids+=($!)
  lib_objects=("$obj/tavenmore.pb.o")
  for src in "${library_sources[@]}"; do
    o="$obj/$(basename "${src%.cpp}").o"
    compile "$src" "$o"
    lib_objects+=("$o")
  done
  content_objects=()
  for src in "${content_sources[@]}"; do
    o="$obj/content_$(basename "${src%.cpp}").o"
    compile "$src" "$o"
    content_objects+=("$o")
  done
  for t in "${targets[@]}"; do
    compile "tests/fuzz/${t}_fuzzer.cpp" "$obj/${t}_fuzzer.o"
  done
  failed=0
  for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
  [ "$failed" -eq 0 ] || { echo "fuzz: build failed" >&2; exit 2; }

  for t in "${targets[@]}"; do
    if [ "$t" = content ]; then
      "$cxx" -fsanitize=fuzzer $sanitize "$obj/${t}_fuzzer.o" "${content_objects[@]}" "${libs[@]}" \
        -lcmark-gfm-extensions -lcmark-gfm -o "$out/${t}_fuzzer"
    else
      "$cxx" -fsanitize=fuzzer $sanitize "$obj/${t}_fuzzer.o" "${lib_objects[@]}" "${libs[@]}" \
        -o "$out/${t}_fuzzer"
    fi
  done
  echo "$inputs_hash" > "$stamp"
fi

# Run both targets at once; each gets its own working corpus seeded from
# the committed seeds.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
pids=()
for t in "${targets[@]}"; do
  work="$out/corpus/$t"
  artifacts="$out/artifacts/$t"
  mkdir -p "$work" "$artifacts"
  dict=()
  [ -f "tests/fuzz/$t.dict" ] && dict=("-dict=tests/fuzz/$t.dict")
  echo "fuzz: running $t for ${seconds}s"
  "$out/${t}_fuzzer" "$work" "tests/fuzz/corpus/$t" "${dict[@]}" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" >"$out/$t.log" 2>&1 &
  pids+=($!)
done

# The inbound frame path through the WebSocket client's dispatch and store
# writes needs the whole client stack, so it is fuzzed in the sanitizer
# build by its own mutation driver (when that build exists: the test
# script's, else the everyday one).
dispatch_bin=build/test-asan/tests/fuzz/dispatch/qv_dispatch_fuzz
[ -x "$dispatch_bin" ] || dispatch_bin=build/asan/tests/fuzz/dispatch/qv_dispatch_fuzz
dispatch_pid=
if [ -x "$dispatch_bin" ]; then
  mkdir -p "$out/artifacts/dispatch"
  echo "fuzz: running dispatch for ${seconds}s"
  QT_QPA_PLATFORM=offscreen "$dispatch_bin" "$seconds" "$out/artifacts/dispatch/last-input.bin" \
    --dict tests/fuzz/json_event.dict tests/fuzz/corpus/json_event tests/fuzz/corpus/envelope \
    >"$out/dispatch.log" 2>&1 &
  dispatch_pid=$!
fi

status=0
for i in "${!targets[@]}"; do
  t="${targets[$i]}"
  if wait "${pids[$i]}"; then
    runs="$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$out/$t.log" | grep -o '[0-9]*$' || true)"
    echo "fuzz: $t ok (${runs:-?} inputs)"
  else
    status=1
    echo "fuzz: $t FOUND A PROBLEM; log $out/$t.log, reproducer in $out/artifacts/$t/" >&2
    tail -n 40 "$out/$t.log" >&2
  fi
done
if [ -n "$dispatch_pid" ]; then
  if wait "$dispatch_pid"; then
    echo "fuzz: $(tail -n 1 "$out/dispatch.log")"
  else
    status=1
    echo "fuzz: dispatch FOUND A PROBLEM; log $out/dispatch.log, input $out/artifacts/dispatch/last-input.bin" >&2
    tail -n 40 "$out/dispatch.log" >&2
  fi
fi
exit "$status"
