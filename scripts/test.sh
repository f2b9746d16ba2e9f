#!/usr/bin/env bash
# Installs the dependencies, builds the test suite and runs it whole.
#
# PELORA_TEST_SANITIZE=1 builds it instead with AddressSanitizer and
# UndefinedBehaviorSanitizer (a debug build in ./build-asan, or $BUILD_DIR): the first
# sanitizer report ends the test that made it, and leaks are reported; the options
# are compiled into the test binary (tests/support/VSanitizerOptions.cpp).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
if [ "${PELORA_TEST_SANITIZE:-0}" = "1" ]; then
    export BUILD_DIR="${BUILD_DIR:-build-asan}"
    BUILD_TYPE=Debug BUILD_TARGET=pelora_tests bash scripts/build.sh -DPELORA_SANITIZE=ON
else
    export BUILD_DIR="${BUILD_DIR:-build}"
    bash scripts/build.sh
fi
JOBS="${JOBS:-$(nproc)}"
# Whole-window tests need a display: use a virtual one when there is none.
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS"
fi
exec ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS"
