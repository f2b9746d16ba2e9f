#!/usr/bin/env bash
# Installs every Debian package that the build, the application and the tests need.
# Safe to run twice.
#
#     bash scripts/install-deps.sh          the build, the application and the tests
#     bash scripts/install-deps.sh --fuzz   the same (clang is always installed; kept for scripts/fuzz.sh)
#     bash scripts/install-deps.sh --trial  also a window manager, xdotool and xwd
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
    build-essential cmake pkg-config ccache git lld
    # the sanitizer build of the tests (scripts/test.sh) and the fuzz targets: clang
    # with its sanitizer runtimes, and the symbolizer that turns stacks into file and line
    clang libclang-rt-14-dev llvm
    juce-modules-source
    libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev
    libxcursor-dev libxcomposite-dev libxext-dev libgl-dev libasound2-dev
    libpng-dev libjpeg-dev libgif-dev zlib1g-dev
    liblua5.3-dev libcurl4-openssl-dev libssl-dev libasio-dev libjansson-dev
    libavahi-client-dev
    # the DNS-SD integration test (scripts/test-avahi.sh): a daemon on a bus of its own
    avahi-daemon avahi-utils dbus iproute2
    libgtest-dev libgmock-dev libbenchmark-dev
    # whole-window tests: a display of their own, pointer and keys made in the server
    xvfb xauth fonts-dejavu-core libxtst-dev
    # the window's fonts: Latin families in the Windows families' roles, and faces
    # with Latin and Chinese glyphs for the Chinese languages (and Chinese names)
    fonts-liberation2 fonts-noto-cjk
    # the font layer's test fixture is made with fontTools
    python3-fonttools
    python3 python3-ezdxf python3-openpyxl libreoffice-calc-nogui
    # the web panel tests: the server scripts through PHP, the pages in a browser
    php-cli php-cgi php-xml chromium
    # the suite under a full machine's load (scripts/test-under-load.sh)
    stress-ng
    # the Debian package (scripts/package.sh) and its test (scripts/test-package.sh)
    dpkg-dev lintian desktop-file-utils appstream xdotool
)

# Optional: trying the application as a user would, under Xvfb with a window manager,
# driven with xdotool, screenshots taken with xwd.
TRIAL_PACKAGES=(openbox xdotool x11-apps)
if [ "${1:-}" = "--trial" ]; then
    PACKAGES+=("${TRIAL_PACKAGES[@]}")
fi

missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update
    $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
