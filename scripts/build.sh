#!/usr/bin/env bash
# Configures and builds everything into ./build (or $BUILD_DIR); BUILD_TARGET builds
# only the targets it names (separated by spaces). Extra arguments go to the configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
JOBS="${JOBS:-$(nproc)}"
# Cache hits across clones in different folders.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(pwd)}"
# Debug information names the build folder; leave it out of the hash so that
# worktrees share hits.
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "$@"
cmake --build "$BUILD_DIR" --parallel "$JOBS" ${BUILD_TARGET:+--target $BUILD_TARGET}
