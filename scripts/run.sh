#!/usr/bin/env bash
# Installs the dependencies, builds, and starts the application (under a virtual
# display when there is none).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
BUILD_DIR="${BUILD_DIR:-build}"
APP="$(find "$BUILD_DIR" -type f -name MarwenConsole -perm -u+x | head -n 1)"
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$APP"
fi
exec "$APP"
