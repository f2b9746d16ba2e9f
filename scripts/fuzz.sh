#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a while.
#
#     bash scripts/fuzz.sh [seconds] [target...]
#
# seconds   how long each target runs (default 60)
# target    names of files in tests/fuzz/targets/ (default: every target)
#
# The build lands in ./build-fuzz (or $FUZZ_BUILD_DIR). Each target starts from its
# seeds (tests/fuzz/corpus/<target>/) and past crash inputs
# (tests/fuzz/regressions/<target>/); new inputs that reach new code are kept in
# build-fuzz/corpus/<target>/ for the next run (FUZZ_MERGE=1 also merges them into the
# seeds with libFuzzer's -merge=1, counting edges only: an input joins the seeds when
# it reaches an edge they do not, so the committed corpus stays small). A crash, leak,
# sanitizer report, broken invariant, time-out (30 s for one input) or memory
# blow-up (2 GiB) writes the input to
# tests/fuzz/crashes/<target>-... and makes the script fail. FUZZ_JOBS targets run
# at once (default 1; each takes one core), JOBS compile jobs build them, all the
# chosen targets side by side (default: the number of cores). Each target's line
# tells the inputs run, the inputs kept because they reached new code, and the
# coverage at the start and at the end.
#
# The fuzz driver starts the toolkit's GUI side, which connects to an X display on
# first use ($DISPLAY, or ":0.0" when it is unset) and ends the process when that
# display goes away. So each target runs on an Xvfb server of its own, started for it
# and ended after it: no target opens the user's display, and none loses its display
# mid-run.
#
# checked_picture and checked_gif decode with libpng, libjpeg and giflib built with
# the same fuzz flags, so that their row decoding is covered too: when either is
# among the targets, the three libraries are built first (once) into
# $BUILD_DIR/picture-libs by scripts/fuzz-picture-libs.sh, from the Debian sources
# of the installed versions.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
shift || true
BUILD_DIR="${FUZZ_BUILD_DIR:-build-fuzz}"
JOBS="${JOBS:-$(nproc)}"
FUZZ_JOBS="${FUZZ_JOBS:-1}"

targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
    for source in tests/fuzz/targets/*.cpp; do
        targets+=("$(basename "$source" .cpp)")
    done
fi
for target in "${targets[@]}"; do
    if [ ! -f "tests/fuzz/targets/$target.cpp" ]; then
        echo "fuzz.sh: no target named $target (see tests/fuzz/targets/)" >&2
        exit 2
    fi
done

bash scripts/install-deps.sh --fuzz

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(pwd)}"
chosen="$(IFS=';'; echo "${targets[*]}")"
configure()
{
    cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELORA_FUZZ=ON \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DPELORA_FUZZ_CHOSEN="$chosen" > /dev/null
}
configure
for target in "${targets[@]}"; do
    if [ "$target" = checked_picture ] || [ "$target" = checked_gif ]; then
        JOBS="$JOBS" bash scripts/fuzz-picture-libs.sh "$BUILD_DIR/picture-libs"
        configure   # links them into fuzz_checked_picture
        break
    fi
done
# One target that depends on the chosen ones, so that they build side by side: named
# one by one on the command line, the top-level Makefile would build them in turn.
built=$SECONDS
cmake --build "$BUILD_DIR" --parallel "$JOBS" --target pelora_fuzz_chosen
echo "fuzz.sh: ${#targets[@]} targets built in $((SECONDS - built)) s with $JOBS jobs"

crashes="tests/fuzz/crashes"
mkdir -p "$crashes"
# The sanitizer options and suppressions are compiled in (tests/support/VSanitizerOptions.cpp).

# What one run did, from its log: the inputs run, the inputs it kept because they
# reached new code, and the coverage (edges and features) from the start to the end.
coverage_summary()
{
    local log="$1" elapsed="$2"
    local runs added start end
    runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -n 1 || true)"
    added="$(grep -o 'stat::new_units_added: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -n 1 || true)"
    start="$(grep -m 1 -E '^#[0-9]+[[:space:]]+INITED' "$log" | grep -oE 'cov: [0-9]+ ft: [0-9]+' || true)"
    end="$(grep -E '^#[0-9]+[[:space:]]+[A-Za-z]+ .*cov: ' "$log" | grep -v INITED | tail -n 1 | grep -oE 'cov: [0-9]+ ft: [0-9]+' || true)"
    if [ -z "$runs" ]; then
        runs="$(grep -E '^#[0-9]+' "$log" | tail -n 1 | grep -oE '^#[0-9]+' | tr -d '#' || true)"
    fi
    start="${start:-cov: ? ft: ?}"
    end="${end:-$start}"
    local startCov startFt endCov endFt
    read -r _ startCov _ startFt <<< "$start"
    read -r _ endCov _ endFt <<< "$end"
    echo "${runs:-?} inputs in ${elapsed} s, ${added:-?} new inputs kept, coverage ${startCov} -> ${endCov} edges (${startFt} -> ${endFt} features)"
}

# Starts an Xvfb server on a display number it picks itself and sets display_pid
# and display; a server that exits without a number is replaced once.
start_display()
{
    local number_file="$1" attempt waited
    for attempt in 1 2; do
        : > "$number_file"
        Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp -noreset 3> "$number_file" > /dev/null 2>&1 &
        display_pid=$!
        # It writes the number once it accepts connections.
        for ((waited = 0; waited < 1200; waited++)); do
            if [ "$(wc -l < "$number_file")" -ge 1 ]; then
                display=":$(head -n 1 "$number_file")"
                return 0
            fi
            if ! kill -0 "$display_pid" 2> /dev/null; then
                break
            fi
            sleep 0.1
        done
        stop_display
        if [ "$waited" -ge 1200 ]; then
            echo "fuzz.sh: Xvfb reported no display within 120 s" >&2
            return 1
        fi
    done
    echo "fuzz.sh: Xvfb exited without a display, twice" >&2
    return 1
}

stop_display()
{
    if [ -n "${display_pid:-}" ]; then
        kill "$display_pid" 2> /dev/null || true
        wait "$display_pid" 2> /dev/null || true
        display_pid=""
    fi
}

# Runs one target; its output goes to build-fuzz/logs/<target>.log.
run_target()
{
    local target="$1"
    local work="$BUILD_DIR/corpus/$target"
    local scratch="$BUILD_DIR/tmp/$target"
    local log="$BUILD_DIR/logs/$target.log"
    local inputs=("$work" "tests/fuzz/corpus/$target")
    [ -d "tests/fuzz/regressions/$target" ] && inputs+=("tests/fuzz/regressions/$target")
    mkdir -p "$work" "$scratch" "$(dirname "$log")"

    # Each target runs in a subshell of its own, so these are the target's.
    display=""
    display_pid=""
    trap stop_display EXIT
    if ! start_display "$scratch/display"; then
        echo "fuzz.sh: $target: FAILED, no private display"
        return 1
    fi
    local status=0 started=$SECONDS
    DISPLAY="$display" TMPDIR="$(pwd)/$scratch" "$BUILD_DIR/fuzz_$target" "${inputs[@]}" \
        -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$crashes/$target-" > "$log" 2>&1 || status=$?

    local summary
    summary="$(coverage_summary "$log" $((SECONDS - started)))"
    if [ "$status" -eq 0 ] && [ "${FUZZ_MERGE:-0}" = "1" ]; then
        # Only inputs that reach edges the seeds do not (not new hit counts of known
        # edges) join the seeds, so the suite's replay stays quick.
        DISPLAY="$display" TMPDIR="$(pwd)/$scratch" "$BUILD_DIR/fuzz_$target" -merge=1 -use_counters=0 \
            "tests/fuzz/corpus/$target" "$work" >> "$log" 2>&1 || status=$?
    fi
    stop_display
    rm -rf "$scratch"

    if [ "$status" -eq 0 ]; then
        echo "fuzz.sh: $target: clean, $summary"
    else
        echo "fuzz.sh: $target: FAILED (exit $status), $summary; see $log, inputs in $crashes/"
        grep -m 4 -E '^==[0-9]+== ?ERROR|^SUMMARY|==fuzz==|runtime error|out-of-memory' "$log" | sed 's/^/    /' || true
    fi
    return "$status"
}

running=0
for target in "${targets[@]}"; do
    if [ "$running" -ge "$FUZZ_JOBS" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    rm -f "$BUILD_DIR/logs/$target.failed"
    ( run_target "$target" || touch "$BUILD_DIR/logs/$target.failed" ) &
    running=$((running + 1))
done
wait

failed=()
for target in "${targets[@]}"; do
    [ -e "$BUILD_DIR/logs/$target.failed" ] && failed+=("$target")
done
if [ "${#failed[@]}" -gt 0 ]; then
    echo "fuzz.sh: findings in: ${failed[*]}" >&2
    exit 1
fi
echo "fuzz.sh: every target ran ${seconds} s without a finding"
