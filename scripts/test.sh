#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
#   BUILD_DIR     build folder (default: build-test)
#   VESK_WERROR   ON to treat warnings as errors (default: ON)
#   VESK_SANITIZE ON to build with AddressSanitizer and UndefinedBehaviorSanitizer (default: OFF)
#   VESK_REQUIRE_X11 ON to fail when the X11 window back-end cannot be built (default: OFF)
#   VESK_JOBS     parallel build and test jobs (default: the number of processors)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
build=${BUILD_DIR:-build-test}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DVESK_WERROR="${VESK_WERROR:-ON}" -DVESK_SANITIZE="${VESK_SANITIZE:-OFF}" \
  -DVESK_REQUIRE_X11="${VESK_REQUIRE_X11:-OFF}"
cmake --build "$build" -j "${VESK_JOBS:-$(nproc)}"
# Benchmarks are not part of the suite.
ctest --test-dir "$build" --output-on-failure -j "${VESK_JOBS:-$(nproc)}" -LE 'bench'
