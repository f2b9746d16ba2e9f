#!/usr/bin/env bash
# Installs the dependencies, builds the test suite and runs it whole (what CI runs).
#
# By default the suite is built with clang (PELORA_TEST_CC and PELORA_TEST_CXX choose
# another compiler) with AddressSanitizer and UndefinedBehaviorSanitizer
# (./build-asan, or $BUILD_DIR; the application and the benchmarks are linked there
# too, so that CI checks they still build; the benchmarks are not run here): the first sanitizer report stops the process and fails the
# test that made it, and leaks are reported at exit. The options are compiled into
# the test binary (tests/support/VSanitizerOptions.cpp).
# PELORA_TEST_SANITIZE=0 builds and tests the ordinary build in ./build instead.
#
# The tests run in a few processes (scripts/test-shards.py), JOBS of them at a time
# (default: the number of cores), under a virtual display when there is none. Then the
# DNS-SD integration test runs against a real avahi-daemon (scripts/test-avahi.sh), and the
# whole application on a link with no gateway (scripts/test-netns.sh), and the application
# as its Debian package installs it (scripts/test-package.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# A folder includes only folders on the floors below it (cmake/floors.txt): an
# include that runs upward fails the run before anything is built.
python3 scripts/check-floors.py
# Every relative link and every path in backticks of the documents names what the
# tree holds: a document that sends a newcomer nowhere fails the run too.
python3 scripts/check-links.py
if [ "${PELORA_TEST_SANITIZE:-1}" = "1" ]; then
    export BUILD_DIR="${BUILD_DIR:-build-asan}"
    # clang compiles this build in about half the processor time GCC takes, and with
    # precompiled headers (on by default with clang) in less again.
    BUILD_TYPE=Debug BUILD_TARGET="pelora_tests pelora_avahi_tests MarwenConsole pelora_bench" bash scripts/build.sh \
        -DPELORA_SANITIZE=ON -DCMAKE_C_COMPILER="${PELORA_TEST_CC:-clang}" -DCMAKE_CXX_COMPILER="${PELORA_TEST_CXX:-clang++}"
else
    export BUILD_DIR="${BUILD_DIR:-build}"
    bash scripts/build.sh
fi
JOBS="${JOBS:-$(nproc)}"
# The whole-application Dante test needs the daemon of its own namespace, and the
# tests of a link with no gateway namespaces of their own: they run below, inside
# scripts/test-avahi.sh and scripts/test-netns.sh, and not among the shards.
# Whole-window tests need a display: every shard's process gets a virtual one of its
# own, so that windows of tests running at once never take each other's focus.
status=0
# Each step leaves its count where the closing line below adds them up.
tally="$(mktemp -d)"
trap 'rm -rf "$tally"' EXIT
# CI's repeat step (scripts/test-repeat.py) through its table of cases, on a stand-in
# test binary: a few seconds.
python3 scripts/test-repeat-selftest.py || status=1
python3 scripts/test-shards.py "$BUILD_DIR/pelora_tests" --jobs "$JOBS" --filter '*-ConsoleDanteAvahi.*:ConsoleNoGateway.*' \
    --own-display --summary-file "$tally/shards.txt" || status=$?
# The namespace tests below: a virtual display when there is none.
on_display() {
    if [ -z "${DISPLAY:-}" ]; then
        xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
    else
        "$@"
    fi
}
# The DNS-SD layer against a real avahi-daemon, in namespaces of its own.
echo "DNS-SD integration test (scripts/test-avahi.sh):"
bash scripts/test-avahi.sh "$BUILD_DIR/pelora_avahi_tests" --gtest_output="json:$tally/avahi.json" || status=1
# The whole application with Dante processing on, against that daemon, on a display.
echo "Dante integration test of the whole application (scripts/test-avahi.sh, ConsoleDanteAvahi):"
on_display bash scripts/test-avahi.sh "$BUILD_DIR/pelora_tests" --gtest_filter='ConsoleDanteAvahi.*' \
    --gtest_output="json:$tally/dante.json" || status=1
# The whole application on a link with no default route, its units at the far end.
echo "No-gateway link test of the whole application (scripts/test-netns.sh, ConsoleNoGateway):"
on_display bash scripts/test-netns.sh "$BUILD_DIR/pelora_tests" --gtest_filter='ConsoleNoGateway.*' \
    --gtest_output="json:$tally/netns.json" || status=1
# The installed application: its package made from this build, unpacked, validated,
# started from its desktop entry and ended.
echo "Package test (scripts/test-package.sh):"
bash scripts/test-package.sh "$BUILD_DIR" --summary-file "$tally/package.txt" || status=1
# The closing line counts every test of every step (CI prints it again at its end).
echo
python3 scripts/test-tally.py "$BUILD_DIR/test-summary.txt" "$status" \
    "the suite's shards=$tally/shards.txt" "the DNS-SD integration test=$tally/avahi.json" \
    "the Dante integration test=$tally/dante.json" "the no-gateway link test=$tally/netns.json" \
    "the package test=$tally/package.txt"
exit "$status"
