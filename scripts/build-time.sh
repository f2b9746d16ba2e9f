#!/usr/bin/env bash
# Times a cold build of everything (library, application, tests) with two jobs and
# no compiler cache, in a fresh build folder, as a 2-core CI machine would see it.
#
#     bash scripts/build-time.sh [extra cmake options]
#
# BUILD_DIR (default ./build-time) is wiped first; JOBS (default 2) sets the jobs.
# Besides the wall-clock time it reports the compilers' processor time: on a busy
# machine the wall-clock time says more about the other work than about this build,
# while processor time divided by the jobs is what an otherwise idle machine with
# that many cores would take.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build-time}"
JOBS="${JOBS:-2}"
export CCACHE_DISABLE=1

rm -rf "$BUILD_DIR"
start=$(date +%s)
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "$@" > /dev/null
configured=$(date +%s)
before=($(awk '{ print $14 + $15, $16 + $17 }' /proc/$$/stat))
cmake --build "$BUILD_DIR" --parallel "$JOBS" > "$BUILD_DIR/build-time.log"
end=$(date +%s)

# Processor time of every finished child process (compilers, linker, generators).
ticks=$(getconf CLK_TCK)
cpu=$(awk -v t="$ticks" -v b="${before[1]}" '{ printf "%d", ($16 + $17 - b) / t }' /proc/$$/stat)
elapsed=$((end - start))
printf 'wall: configure %d s, build %d s, total %dm%02ds with %s jobs, no compiler cache\n' \
    $((configured - start)) $((end - configured)) $((elapsed / 60)) $((elapsed % 60)) "$JOBS"
printf 'processor time of the build: %dm%02ds (%dm%02ds per job)\n' \
    $((cpu / 60)) $((cpu % 60)) $((cpu / JOBS / 60)) $((cpu / JOBS % 60))
