#!/usr/bin/env bash
# Times a cold build of everything (library, application, tests) with two jobs and
# no compiler cache, in a fresh build folder, as a 2-core CI machine would see it.
#
#     bash scripts/build-time.sh [extra cmake options]
#
# BUILD_DIR (default ./build-time) is wiped first; JOBS (default 2) sets the jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build-time}"
JOBS="${JOBS:-2}"
export CCACHE_DISABLE=1

rm -rf "$BUILD_DIR"
start=$(date +%s)
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "$@" > /dev/null
configured=$(date +%s)
cmake --build "$BUILD_DIR" --parallel "$JOBS" > "$BUILD_DIR/build-time.log"
end=$(date +%s)

elapsed=$((end - start))
printf 'configure %d s, build %d s, total %d s (%dm%02ds) with %s jobs, no compiler cache\n' \
    $((configured - start)) $((end - configured)) "$elapsed" $((elapsed / 60)) $((elapsed % 60)) "$JOBS"
