#!/usr/bin/env bash
# Runs the test command's built suite while every core is kept busy, to show that no
# test depends on how fast the machine runs. Run it before a change that touches
# timing (time-outs, pauses, retries, periodic messages, waits in tests) lands.
#
#     bash scripts/test-under-load.sh [test binary]
#
# The binary is the one the test command built (default $BUILD_DIR/pelora_tests, with
# BUILD_DIR defaulting to ./build-asan: run `bash scripts/test.sh` first). It runs with
# the test command's shards and filter, JOBS processes at a time (default: the number
# of cores), under a virtual display when there is none, while `stress-ng` keeps
# LOAD_FACTOR (default 6) busy workers per core running beside it. At the end it prints
# the failures, the slowest tests (wall and processor time), and the load average seen
# during the run. A failure, a crash or a test that took longer than SLOW_LIMIT seconds
# (default 60) while it waited fails the run: one whose processor time (its own and its
# reaped children's) is under half of its wall time divided by LOAD_FACTOR + 1, the
# share of a core each of the suite's processes gets. A slow test that worked for its
# time is listed with both figures.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build-asan}"
binary="${1:-$BUILD_DIR/pelora_tests}"
cores="$(nproc)"
JOBS="${JOBS:-$cores}"
LOAD_FACTOR="${LOAD_FACTOR:-6}"
SLOW_LIMIT="${SLOW_LIMIT:-60}"

if [ ! -x "$binary" ]; then
    echo "no test binary at $binary: build it first with 'bash scripts/test.sh'" >&2
    exit 2
fi
if ! command -v stress-ng > /dev/null; then
    bash scripts/install-deps.sh
fi

workers=$((cores * LOAD_FACTOR))
echo "load: $workers busy workers on $cores cores; the suite: $JOBS processes; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

stress_pid=""
sampler_pid=""
samples="$(mktemp)"
stop_load() {
    [ -n "$sampler_pid" ] && kill "$sampler_pid" 2> /dev/null && wait "$sampler_pid" 2> /dev/null || true
    [ -n "$stress_pid" ] && kill "$stress_pid" 2> /dev/null && wait "$stress_pid" 2> /dev/null || true
    sampler_pid=""
    stress_pid=""
}
trap 'stop_load; rm -f "$samples"' EXIT

# Plain busy loops at the ordinary priority, as the other work of a full machine.
stress-ng --cpu "$workers" --cpu-method loop --quiet &
stress_pid=$!

# Give the load average a minute's start so the run is measured under the full load,
# then sample it every ten seconds while the suite runs.
sleep "${LOAD_WARMUP:-30}"
( while :; do cut -d' ' -f1 /proc/loadavg >> "$samples"; sleep 10; done ) &
sampler_pid=$!

run=(python3 scripts/test-shards.py "$binary" --jobs "$JOBS" --filter '*-ConsoleDanteAvahi.*:ConsoleNoGateway.*'
     --slowest 15 --slow-limit "$SLOW_LIMIT" --load-factor "$LOAD_FACTOR" --own-display)
status=0
"${run[@]}" || status=$?
stop_load

awk '{ sum += $1; if ($1 > max) max = $1; if (min == "" || $1 < min) min = $1 }
     END { if (NR) printf "load average during the run (1 min, %d samples): mean %.1f, lowest %.1f, highest %.1f\n", NR, sum / NR, min, max }' "$samples"
if [ "$status" -eq 0 ]; then
    echo "under load: every test passed, none waited past $SLOW_LIMIT s"
else
    echo "under load: FAILED (see the failures and SLOW lines above)"
fi
exit "$status"
