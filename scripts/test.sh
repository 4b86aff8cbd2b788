#!/usr/bin/env bash
# Builds and runs every test once: the views, the application and the tests
# that drive them in the default build; everything else in a build under
# AddressSanitizer + UndefinedBehaviorSanitizer. After the default build the
# Windows platform layer, cross-built with MinGW-w64, runs its tests under
# Wine (preset windows-cross). Last, the frame decoders are fuzzed briefly.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs="${QV_JOBS:-$(nproc)}"
# Unity builds (cmake/QvUnity.cmake) cut the compile time of every pass;
# QV_UNITY=OFF builds source by source. The choice stays in each build
# folder's cache: configure again with -DQV_UNITY=OFF for everyday builds.
unity="${QV_UNITY:-ON}"
for preset in default asan; do
  echo "== $preset: configure and build"
  # The tests that need no views are built and run in the sanitizer pass
  # only: the plain pass builds the views and the tests that drive them.
  core_tests=ON
  [ "$preset" = default ] && core_tests=OFF
  # QML is compiled by the engine at load time in the test passes (the
  # release build compiles it ahead).
  cmake --preset "$preset" -DQV_BUILD_CORE_TESTS="$core_tests" -DQV_UNITY="$unity" \
    -DQV_QML_CACHEGEN=OFF >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset: tests"
  ctest --preset "$preset" -j "$jobs"
  if [ "$preset" = default ]; then
    echo "== windows-cross: configure and build"
    cmake --preset windows-cross -DQV_UNITY="$unity" >/dev/null
    cmake --build --preset windows-cross -j "$jobs"
    echo "== windows-cross: tests under Wine"
    ctest --preset windows-cross
  fi
done

echo "== fuzz: frame decoders, ${QV_FUZZ_SECONDS:-60} s each"
scripts/fuzz.sh "${QV_FUZZ_SECONDS:-60}"
