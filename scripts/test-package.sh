#!/usr/bin/env bash
# The installed application, proved without touching the machine's packages:
#
#     bash scripts/test-package.sh BUILD_DIR [--summary-file FILE]
#
# packages what BUILD_DIR installs (scripts/package.sh --from-build), checks that apt
# could install it with what its Depends name (a simulation), unpacks it into a
# temporary root, validates the desktop entry and the metainfo found there, and starts
# the binary the desktop entry's Exec names, resolved in that root, on a virtual display
# of its own with a fresh home: once the first-run region question is mapped, SIGTERM
# must end the process, the ordinary way, within the application's quit bound (5 s)
# and a margin. Each check is one result in FILE ("passed failed"); any failed check
# fails the script. Everything lives in one temporary folder and on a display of its
# own, so two runs on one machine do not meet.
set -euo pipefail
cd "$(dirname "$0")/.."

# The application's own bound (VQuitSignals::endBoundMs) and the margin for a loaded
# machine to reap the process.
QUIT_BOUND_S=5
QUIT_MARGIN_S=5
# Only a guard against a start that hangs for ever: the check waits for the window.
START_GUARD_S=300
# What a fresh home shows once the start-up's first half is done and the application's
# quit handlers are in place: the main window, then the first-run region question
# (the main window alone may be mapped while the handlers are still to come).
FIRST_WINDOW="Region Setup"

# Run under the virtual display: start the binary, wait for its window, end it.
if [ "${1:-}" = "--run-app" ]; then
    app="$2" log="$3"
    "$app" >"$log" 2>&1 &
    pid=$!
    waited=0
    until xdotool search --all --onlyvisible --pid "$pid" --name "^${FIRST_WINDOW}\$" >/dev/null 2>&1; do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid" && rc=0 || rc=$?
            echo "the application ended (status $rc) before it mapped a window"
            exit 1
        fi
        if [ "$waited" -ge $((START_GUARD_S * 10)) ]; then
            echo "no \"$FIRST_WINDOW\" window of the application after ${START_GUARD_S} s"
            kill -KILL "$pid" 2>/dev/null || true
            exit 1
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
    names="$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | while read -r w; do
        xdotool getwindowname "$w" 2>/dev/null; done | grep . | sed 's/.*/"&"/' | paste -sd, - || true)"
    echo "a window of the process is mapped: ${names:-(no name)}"
    start=$(date +%s%N)
    kill -TERM "$pid"
    deadline=$(( (QUIT_BOUND_S + QUIT_MARGIN_S) * 10 ))
    ticks=0
    while kill -0 "$pid" 2>/dev/null && [ "$ticks" -lt "$deadline" ]; do
        sleep 0.1
        ticks=$((ticks + 1))
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid" 2>/dev/null || true
        echo "still running $((QUIT_BOUND_S + QUIT_MARGIN_S)) s after SIGTERM"
        exit 1
    fi
    wait "$pid" && rc=0 || rc=$?
    ms=$(( ($(date +%s%N) - start) / 1000000 ))
    echo "ended ${ms} ms after SIGTERM, status $rc"
    [ "$rc" -eq 0 ] || { echo "the application's exit status is not 0"; exit 1; }
    exit 0
fi

build="${1:?usage: test-package.sh BUILD_DIR [--summary-file FILE]}"
summary=""
if [ "${2:-}" = "--summary-file" ]; then summary="${3:?--summary-file needs a path}"; fi

work="$(mktemp -d "${TMPDIR:-/tmp}/pelora-package.XXXXXX")"
trap 'rm -rf "$work"' EXIT
passed=0 failed=0
check() {
    local name="$1"; shift
    local t0=$SECONDS
    if "$@" >"$work/check.log" 2>&1; then
        passed=$((passed + 1)); echo "[  PASSED  ] $name ($((SECONDS - t0)) s)"
        sed 's/^/    /' "$work/check.log"
    else
        failed=$((failed + 1)); echo "[  FAILED  ] $name ($((SECONDS - t0)) s)"
        sed 's/^/    /' "$work/check.log"
    fi
}
finish() {
    [ -z "$summary" ] || echo "$passed $failed" >"$summary"
    echo "package test: $passed passed, $failed failed"
    if [ "$failed" -eq 0 ]; then exit 0; fi
    exit 1
}

make_deb() { bash scripts/package.sh --from-build "$build" --out "$work/out" --fast; }
check "the package is made from the build's install tree" make_deb
deb="$(ls "$work"/out/*.deb 2>/dev/null | head -n 1 || true)"
if [ -z "$deb" ]; then
    failed=$((failed + 1)); echo "no package to check"; finish
fi

# No lock: a simulation changes nothing, and another apt at work must not fail it.
simulate() { apt-get install --simulate --no-install-recommends -o Debug::NoLocking=1 "$deb" | grep -E '^(Inst|Conf) |newest'; }
check "apt could install it with its Depends (simulated)" simulate

root="$work/root"
check "it unpacks" dpkg-deb -x "$deb" "$root"

# What the package holds: the installed tree and its documentation, nothing else.
contents() {
    local missing=0 path size
    local wanted=(usr/bin/MarwenConsole usr/share/applications/com.marwen.PeloraDivizuve.desktop
        usr/share/metainfo/com.marwen.PeloraDivizuve.metainfo.xml
        usr/share/icons/hicolor/scalable/apps/com.marwen.PeloraDivizuve.svg
        usr/share/man/man1/MarwenConsole.1.gz
        usr/share/doc/pelora-divizuve/copyright usr/share/doc/pelora-divizuve/changelog.gz)
    for size in 16 24 32 48 64 128 256 512; do
        wanted+=("usr/share/icons/hicolor/${size}x${size}/apps/com.marwen.PeloraDivizuve.png")
    done
    for path in "${wanted[@]}"; do
        [ -f "$root/$path" ] || { echo "missing: /$path"; missing=1; }
    done
    local stray
    stray="$(cd "$root" && find . -type f | sed 's|^\./||' | grep -Ev '^usr/(bin/[^/]+|share/(applications|metainfo)/[^/]+|share/icons/hicolor/[^/]+/apps/[^/]+|share/man/man1/[^/]+\.1\.gz|share/doc/pelora-divizuve/[^/]+)$' || true)"
    [ -z "$stray" ] || { echo "files the package should not hold:"; echo "$stray"; missing=1; }
    [ "$missing" -eq 0 ] && echo "$(cd "$root" && find . -type f | wc -l) files, each where it belongs"
}
check "it holds the binary, the desktop entry, the icons, the metainfo and its documentation" contents

desktop="$(ls "$root"/usr/share/applications/*.desktop 2>/dev/null | head -n 1 || true)"
metainfo="$(ls "$root"/usr/share/metainfo/*.xml 2>/dev/null | head -n 1 || true)"
# desktop-file-validate prints warnings without failing: any line is a failure.
validate_desktop() {
    [ -n "$desktop" ] || { echo "no desktop entry in the package"; return 1; }
    local out; out="$(desktop-file-validate "$desktop" 2>&1)" || { echo "$out"; return 1; }
    [ -z "$out" ] || { echo "$out"; return 1; }
    echo "$(basename "$desktop"): no error, no warning"
}
check "desktop-file-validate passes the desktop entry" validate_desktop
validate_metainfo() {
    [ -n "$metainfo" ] || { echo "no metainfo in the package"; return 1; }
    appstreamcli validate --no-net "$metainfo"
}
check "appstreamcli validates the metainfo" validate_metainfo

# The Exec line's program, as the desktop would find it on PATH, but in the unpacked root.
resolve_exec() {
    local program
    program="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop" | head -n 1)"
    [ -n "$program" ] || { echo "the desktop entry has no Exec line" >&2; return 1; }
    if [[ "$program" == /* ]]; then
        [ -x "$root$program" ] && echo "$root$program" && return 0
    else
        local dir
        for dir in /usr/local/bin /usr/bin /bin /usr/games; do
            [ -x "$root$dir/$program" ] && echo "$root$dir/$program" && return 0
        done
    fi
    echo "Exec names $program, which the package does not install" >&2
    return 1
}
start_and_quit() {
    local app
    app="$(resolve_exec)" || return 1
    echo "Exec resolves to ${app#"$root"}"
    mkdir -p "$work/home/.config"
    # A sanitizer build of the program reports fontconfig's own cache as a leak at exit,
    # as the test binary would but for its compiled-in suppression: the same one here.
    printf 'leak:libfontconfig.so\n' >"$work/lsan.supp"
    HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
        LSAN_OPTIONS="suppressions=$work/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}" \
        xvfb-run -a -s "-screen 0 1280x1024x24" bash scripts/test-package.sh --run-app "$app" "$work/app.log" \
        || { echo "the application's output:"; tail -n 20 "$work/app.log"; return 1; }
}
if [ -n "$desktop" ]; then
    check "the desktop entry's program starts, shows a window and ends on SIGTERM" start_and_quit
else
    failed=$((failed + 1)); echo "[  FAILED  ] no desktop entry to start the program from"
fi
finish
