#!/usr/bin/env bash
# Builds the benchmarks optimised (Release, into ./build-bench or $BUILD_DIR) and runs
# them: each case beside the plain work it wraps, then one line per ratio ("ratio
# ...: value (target ...)"). Extra arguments go to the benchmark binary, e.g.
#     bash scripts/bench.sh --benchmark_filter=Project
# Whole-window cases need a display: a virtual one is used when there is none.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export BUILD_DIR="${BUILD_DIR:-build-bench}"
BUILD_TYPE=Release BUILD_TARGET=pelora_bench bash scripts/build.sh
run=("$BUILD_DIR/pelora_bench" "$@")
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "${run[@]}"
fi
exec "${run[@]}"
