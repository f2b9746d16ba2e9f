#!/usr/bin/env bash
# Times the test command (docs/TESTING.md) from cold, as a 2-core CI machine sees it: a fresh
# build folder, no compiler cache, the sanitizer build (with the test command's
# compiler, clang unless PELORA_TEST_CXX says otherwise) of the test binaries, the
# application and the benchmarks with two jobs, then the whole suite two processes at
# a time (under a virtual display when there is none).
#
#     bash scripts/build-time.sh [extra cmake options]
#
# BUILD_DIR (default ./build-time) is wiped first; JOBS (default 2) sets the jobs;
# PELORA_TIME_TESTS=0 times the build alone. Besides the wall-clock time it reports
# the compilers' processor time: on a busy machine the wall-clock time says more about
# the other work than about this build, while processor time divided by the jobs is
# what an otherwise idle machine with that many cores would take. The load average at
# the start and at the end is printed beside the figures.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build-time}"
JOBS="${JOBS:-2}"
export CCACHE_DISABLE=1

echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
rm -rf "$BUILD_DIR"
start=$(date +%s)
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Debug -DPELORA_SANITIZE=ON \
    -DCMAKE_C_COMPILER="${PELORA_TEST_CC:-clang}" -DCMAKE_CXX_COMPILER="${PELORA_TEST_CXX:-clang++}" "$@" > /dev/null
configured=$(date +%s)
before=($(awk '{ print $14 + $15, $16 + $17 }' /proc/$$/stat))
cmake --build "$BUILD_DIR" --parallel "$JOBS" \
    --target pelora_tests pelora_avahi_tests MarwenConsole pelora_bench > "$BUILD_DIR/build-time.log"
end=$(date +%s)

# Processor time of every finished child process (compilers, linker, generators).
ticks=$(getconf CLK_TCK)
cpu=$(awk -v t="$ticks" -v b="${before[1]}" '{ printf "%d", ($16 + $17 - b) / t }' /proc/$$/stat)
elapsed=$((end - start))
printf 'build wall: configure %d s, build %d s, total %dm%02ds with %s jobs, no compiler cache\n' \
    $((configured - start)) $((end - configured)) $((elapsed / 60)) $((elapsed % 60)) "$JOBS"
printf 'processor time of the build: %dm%02ds (%dm%02ds per job)\n' \
    $((cpu / 60)) $((cpu % 60)) $((cpu / JOBS / 60)) $((cpu / JOBS % 60))

if [ "${PELORA_TIME_TESTS:-1}" = "1" ]; then
    run=(python3 scripts/test-shards.py "$BUILD_DIR/pelora_tests" --jobs "$JOBS" --filter '*-ConsoleDanteAvahi.*:ConsoleNoGateway.*' --own-display)
    tests_start=$(date +%s)
    status=0
    "${run[@]}" > "$BUILD_DIR/test-time.log" 2>&1 || status=$?
    tests_end=$(date +%s)
    total=$((tests_end - start))
    printf 'suite wall: %d s with %s processes (exit %d; %s)\n' $((tests_end - tests_start)) "$JOBS" "$status" \
        "$(grep -E 'tests passed' "$BUILD_DIR/test-time.log" | tail -n 1)"
    printf 'test command from cold: %dm%02ds\n' $((total / 60)) $((total % 60))
fi
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
