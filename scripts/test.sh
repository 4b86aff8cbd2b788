#!/usr/bin/env bash
# Builds and runs every test once: the views, the application and the tests
# that drive them in the plain build; everything else in a build under
# AddressSanitizer + UndefinedBehaviorSanitizer. After the default build the
# Windows platform layer, cross-built with MinGW-w64, runs its tests under
# Wine (preset windows-cross). Last, the frame decoders are fuzzed briefly.
#
# The sanitizer pass is compiled with clang (preset test-asan): it builds
# the instrumented suite in about a third of GCC's time, and a second
# compiler finds what the first lets by. Its "function" check is left out:
# clang 14 cannot emit the debug information of coroutine frames with it
# ("Cannot represent a difference across sections"), and GCC, which builds
# everything else, has no such check either.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs="${QV_JOBS:-$(nproc)}"

# The code's own format first: it costs seconds and needs no build.
echo "== format: the C++ against .clang-format"
QV_JOBS="$jobs" scripts/format.sh --check
# Unity builds (cmake/QvUnity.cmake) cut the compile time of every pass;
# QV_UNITY=OFF builds source by source.
unity="${QV_UNITY:-ON}"
# Each pass has a preset and build folder of its own (build/test,
# build/test-asan), so the everyday build folders keep their settings.
for preset in test test-asan; do
  echo "== $preset: configure and build"
  cmake --preset "$preset" -DQV_UNITY="$unity" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  if [ "$preset" = test ]; then
    # qmllint reads the QML modules' type descriptions that this build
    # generated; it costs seconds.
    echo "== qml: qmllint over every QML module"
    QV_LINT_BUILD=build/test QV_JOBS="$jobs" scripts/lint.sh qml
    # clang-tidy on this build's compile database, which holds every source
    # of src/ (the sanitizer pass leaves out the views), a unity batch at a
    # time: 4.3 minutes on two cores (about 9 CPU minutes), where source by
    # source it took some 80 CPU minutes.
    echo "== tidy: clang-tidy over src/"
    QV_LINT_BUILD=build/test QV_JOBS="$jobs" scripts/lint.sh tidy
    # The returns that would move out of what they name, on the same
    # batches and the test fakes: about 5 CPU minutes.
    echo "== coreturn: co_return of what must not be moved"
    QV_LINT_BUILD=build/test QV_JOBS="$jobs" scripts/lint.sh coreturn
  fi
  echo "== $preset: tests"
  ctest --preset "$preset" -j "$jobs"
  if [ "$preset" = test ]; then
    echo "== windows-cross: configure and build"
    cmake --preset windows-cross -DQV_UNITY="$unity" >/dev/null
    cmake --build --preset windows-cross -j "$jobs"
    echo "== windows-cross: tests under Wine"
    ctest --preset windows-cross
  fi
done

echo "== fuzz: frame decoders, ${QV_FUZZ_SECONDS:-60} s each"
scripts/fuzz.sh "${QV_FUZZ_SECONDS:-60}"
