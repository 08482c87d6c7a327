#!/usr/bin/env bash
# Times the program beside a baseline build of it, on the same synthetic
# collections, and prints every figure of both with the ratio current /
# baseline and the targets.
#
#   bench/run_bench.sh BASELINE [--sizes 10,100,5k,400] [--cores all,2]
#                      [--rounds 3] [--pages 15] [--tokenizer-floors]
#
# BASELINE is a commit; its tree is exported with git archive and built
# (Release) beside the current tree, which is built from the working tree as
# it stands. Sizes: 10, 100 and 400 are collections of 10,000, 100,000 and
# 400,000 articles of about 1,000 bytes (10, 100 and 400 MB of content); 5k
# is 20,000 articles of about 5,000 bytes (100 MB), for the memory of a
# start-up. Cores: "all" leaves the measured processes every core of the
# machine; a number N runs them on cores 0..N-1 (taskset), and the driver,
# the X server and the accessibility helper on the others.
# TARVELIN_BENCH_DIR overrides the build folder (build-bench/).
#
# What is measured, each in a process of its own, both builds in every
# round, the build that goes first alternating from round to round:
# - The search-table fill: tarvelin_fill_run, one source (bench/fill_run.cpp)
#   compiled against each tree, fills through that tree's own Database class
#   as its start-up does, and then runs that tree's search statement for the
#   rare word on the tables it filled (the selective-search floor).
#   Timing the fill inside the program from outside is not possible with
#   precision: the splash's milestones reach the accessibility bridge only
#   when the program next runs its event loop.
# - The floors: the stock fill (a temp FTS5 table with no options, one
#   INSERT ... SELECT and commit per table) by tarvelin_floor_run, with
#   nothing of the program loaded.
# - The program itself: tarvelin_session_run starts each build's executable
#   on a virtual desktop and reads only what both builds show (see
#   session_run.cpp): the start to the ready window and the exit, with and
#   without a tab history of 20 tabs one after the other (the restore is
#   their difference, round by round), then a session with the rare-word
#   search straight after the start, the common-word search (every article
#   a hit, the content tree rebuilt in the shown window), pages of hits
#   opened from the tree and the random article. Peak memory is the
#   process's VmHWM up to its end.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BENCH_DIR="${TARVELIN_BENCH_DIR:-$ROOT/build-bench}"

TABLES=8
SEED=1
RESTORED_TABS=20
# One of these forms is in the text of every article, so that the search for
# the first has every article as a hit.
COMMON=пакет
FORMS=пакет,пакета,пакету,пакетом,пакете,пакеты,пакетов,пакетам,пакетами,пакетах

SIZES=10,100,5k,400
CORES=all,2
ROUNDS=3
PAGES=15
TOKENIZER_FLOORS=""
FAILURES=0

usage() {
    sed -n '5,6p' "${BASH_SOURCE[0]}" | sed 's/^# *//' >&2
    exit 2
}

fail() {
    echo "run_bench.sh: $*" >&2
    exit 1
}

parse_options() {
    [ $# -ge 1 ] || usage
    BASELINE="$1"
    shift
    while [ $# -gt 0 ]; do
        case "$1" in
        --sizes) SIZES="${2:?}" && shift ;;
        --cores) CORES="${2:?}" && shift ;;
        --rounds) ROUNDS="${2:?}" && shift ;;
        --pages) PAGES="${2:?}" && shift ;;
        --tokenizer-floors) TOKENIZER_FLOORS=yes ;;
        *) usage ;;
        esac
        shift
    done
    [[ "$ROUNDS" =~ ^[1-9][0-9]*$ ]] || fail "--rounds takes a number"
    local size core
    for size in ${SIZES//,/ }; do
        size_spec "$size" >/dev/null || fail "unknown size $size (10, 100, 400 or 5k)"
    done
    for core in ${CORES//,/ }; do
        [[ "$core" == all || "$core" =~ ^[1-9][0-9]*$ ]] || fail "unknown core setting $core (all or a number)"
        [[ "$core" == all ]] || ((core <= $(nproc))) || fail "this machine has only $(nproc) cores"
    done
}

# size_spec SIZE: "ARTICLES AVERAGE_BYTES SESSIONS", SESSIONS "all" or
# "start" (the 5 KB collection serves the memory of a start-up only).
size_spec() {
    case "$1" in
    10) echo "10000 1000 all" ;;
    100) echo "100000 1000 all" ;;
    400) echo "400000 1000 all" ;;
    5k) echo "20000 5000 start" ;;
    *) return 1 ;;
    esac
}

size_label() {
    case "$1" in
    5k) echo "100 MB of 5 KB articles" ;;
    *) echo "$1 MB" ;;
    esac
}

check_tools() {
    local tool
    for tool in Xvfb xdotool dbus-daemon cmake git taskset; do
        command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh lists the packages)"
    done
    /usr/bin/python3 -c 'import pyatspi, Xlib' 2>/dev/null ||
        fail "Debian's python3 lacks pyatspi or Xlib (python3-pyatspi, python3-xlib)"
}

# build_tree SOURCE BUILD LOG CMAKE_OPTIONS... -- TARGETS...
build_tree() {
    local source="$1" build="$2" log="$3" options=() targets=()
    shift 3
    while [ "$1" != "--" ]; do
        options+=("$1")
        shift
    done
    shift
    targets=("$@")
    if ! { cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release "${options[@]}" &&
        cmake --build "$build" --parallel 6 --target "${targets[@]}"; } >"$log" 2>&1; then
        tail -n 30 "$log" >&2
        fail "the build in $build failed (whole log: $log)"
    fi
}

build_current() {
    echo "Building the current tree in $BENCH_DIR"
    build_tree "$ROOT" "$BENCH_DIR" "$BENCH_DIR/build.log" -DTARVELIN_BUILD_TESTS=ON -- Tarvelin collection_builder \
        make_icons make_splash_pictures tarvelin_session_run tarvelin_fill_run tarvelin_floor_run
}

# The baseline's tree as it was committed, built with the current tree's
# fill driver added (bench/fill_run.cmake) and nothing else changed.
build_baseline() {
    BASELINE_DIR="$BENCH_DIR/baseline-${BASELINE_HASH:0:12}"
    if [ ! -f "$BASELINE_DIR/source.done" ]; then
        rm -rf "$BASELINE_DIR/source"
        mkdir -p "$BASELINE_DIR/source"
        git -C "$ROOT" archive "$BASELINE_HASH" | tar -x -C "$BASELINE_DIR/source"
        touch "$BASELINE_DIR/source.done"
    fi
    echo "Building the baseline ${BASELINE_HASH:0:12} in $BASELINE_DIR/build"
    build_tree "$BASELINE_DIR/source" "$BASELINE_DIR/build" "$BASELINE_DIR/build.log" -DTARVELIN_BUILD_TESTS=OFF \
        -DTARVELIN_BUILD_BENCH=OFF "-DCMAKE_PROJECT_Tarvelin_INCLUDE=$ROOT/bench/fill_run.cmake" -- \
        Tarvelin tarvelin_fill_run
}

build_folder() {
    case "$1" in
    current) echo "$BENCH_DIR" ;;
    baseline) echo "$BASELINE_DIR/build" ;;
    esac
}

collection() {
    local articles="$1" bytes="$2"
    local db="$BENCH_DIR/synthetic-${articles}x${bytes}.db"
    if [ ! -f "$db" ]; then
        echo "Making $db" >&2
        "$BENCH_DIR/tools/collection_builder" synthetic "$db.part" --seed "$SEED" --tables "$TABLES" \
            --articles "$articles" --average-bytes "$bytes" --every-article "$FORMS" >&2 ||
            fail "the collection could not be made"
        mv "$db.part" "$db"
    fi
    echo "$db"
}

# A run folder for each build, as scripts/setup.sh makes one, with the
# update check turned off; each session gets a fresh copy.
make_templates() {
    local build folder
    for build in current baseline; do
        folder="$BENCH_DIR/runs/template-$build"
        rm -rf "$folder"
        mkdir -p "$folder/settings" "$folder/saved_files" "$folder/icons" "$folder/images/logo_screen"
        printf '{"site": ""}' >"$folder/settings/site.json"
        "$BENCH_DIR/tools/icons/make_icons" /usr/share/icons/breeze "$folder/icons" >/dev/null 2>&1 ||
            echo "   (no icons: the breeze icon theme is missing)"
        "$BENCH_DIR/tools/splash/make_splash_pictures" "$folder/images/logo_screen" >/dev/null 2>&1 ||
            echo "   (no splash pictures)"
        cp "$(build_folder "$build")/src/Tarvelin" "$(build_folder "$build")/src/Tarvelin.sha256" "$folder/"
    done
}

# record KIND BUILD OUTPUT: appends each "key value" line of OUTPUT.
record() {
    local kind="$1" build="$2" key value
    while read -r key value; do
        if [ -n "$key" ]; then
            printf '%s\t%s\t%s\t%s\t%s.%s\t%s\n' "$SIZE" "$CORE" "$ROUND" "$build" "$kind" "$key" "$value" \
                >>"$RESULTS"
        fi
    done <<<"$3"
}

# figure OUTPUT KEY SCALE DIGITS: one value of an output, scaled, for the progress lines.
figure() {
    awk -v key="$2" -v scale="$3" -v digits="$4" '$1 == key { printf "%." digits "f", $2 * scale }' <<<"$1"
}

# measured COMMAND...: runs a measured process on the cores of this setting.
measured() {
    if [ -n "$CPUS" ]; then
        taskset -c "$CPUS" "$@"
    else
        "$@"
    fi
}

# driver COMMAND...: runs the session driver (and with it the X server, the
# bus and the accessibility helper) on the cores the measured program leaves.
driver() {
    if [ -n "$DRIVER_CPUS" ]; then
        taskset -c "$DRIVER_CPUS" "$@"
    else
        "$@"
    fi
}

# run_step KIND BUILD COMMAND...: runs one measured process; its figures go
# to the results, a failure is reported and counted, and the run goes on.
run_step() {
    local kind="$1" build="$2" output status=0
    shift 2
    output="$("$@" 2>"$BENCH_DIR/step-error.txt")" || status=$?
    if [ "$status" -ne 0 ]; then
        FAILURES=$((FAILURES + 1))
        printf '      %-8s %-8s FAILED (status %s): %s\n' "$build" "$kind" "$status" \
            "$(grep -v -e XDG_RUNTIME_DIR -e propagateSizeHints "$BENCH_DIR/step-error.txt" | tail -n 3 | tr '\n' ' ')"
        return 1
    fi
    record "$kind" "$build" "$output"
    STEP_OUTPUT="$output"
}

fill_step() {
    local build="$1"
    run_step fill "$build" measured "$(build_folder "$build")/bench/tarvelin_fill_run" "$DB" --search "$RARE" ||
        return 0
    printf '      %-8s fill %s ms (peak %s MB); search statement for "%s" %s ms, %s hits\n' "$build" \
        "$(figure "$STEP_OUTPUT" fill_ms 1 0)" "$(figure "$STEP_OUTPUT" fill_peak_mb 1 0)" "$RARE" \
        "$(figure "$STEP_OUTPUT" search_ms 1 1)" "$(figure "$STEP_OUTPUT" search_hits 1 0)"
}

floor_step() {
    local what="$1"
    run_step floor floor measured "$BENCH_DIR/bench/tarvelin_floor_run" "--$what" "$DB" || return 0
    printf '      %-8s %s %s ms\n' floor "$what" "$(figure "$STEP_OUTPUT" "${what//-/_}_ms" 1 0)"
}

# session_step BUILD KIND ARGUMENTS...: one session of the program in a
# fresh run folder, which is kept when the session fails.
session_step() {
    local build="$1" kind="$2" run
    shift 2
    run="$(mktemp -d "$BENCH_DIR/runs/session.XXXXXX")"
    cp -a "$BENCH_DIR/runs/template-$build/." "$run/"
    ln "$DB" "$run/data.db" 2>/dev/null || cp "$DB" "$run/data.db"
    if ! run_step "$kind" "$build" driver "$BENCH_DIR/bench/tarvelin_session_run" "$run" ${CPUS:+--cpus "$CPUS"} \
        "$@"; then
        echo "               its run folder is kept: $run"
        return 0
    fi
    rm -rf "$run"
    case "$kind" in
    start | start20)
        printf '      %-8s %-8s ready %s s, exit %s s, peak %s MB\n' "$build" "$kind" \
            "$(figure "$STEP_OUTPUT" start_s 1 2)" "$(figure "$STEP_OUTPUT" exit_s 1 2)" \
            "$(figure "$STEP_OUTPUT" peak_mb 1 0)"
        ;;
    use)
        printf '      %-8s %-8s ready %s s, rare %s s (%s hits), common %s s, page %s ms (a null click %s ms),' \
            "$build" "$kind" "$(figure "$STEP_OUTPUT" start_s 1 2)" "$(figure "$STEP_OUTPUT" rare_s 1 3)" \
            "$(figure "$STEP_OUTPUT" rare_hits 1 0)" "$(figure "$STEP_OUTPUT" common_s 1 2)" \
            "$(figure "$STEP_OUTPUT" page_ms 1 1)" "$(figure "$STEP_OUTPUT" page_null_ms 1 1)"
        printf ' random %s s, exit %s s, peak %s MB\n' "$(figure "$STEP_OUTPUT" random_s 1 3)" \
            "$(figure "$STEP_OUTPUT" exit_s 1 2)" "$(figure "$STEP_OUTPUT" peak_mb 1 0)"
        ;;
    esac
}

# One round at one size and core setting: every measure for both builds,
# or only the plain start-up where SESSIONS is "start".
round() {
    local sessions="$1" first second build
    if ((ROUND % 2)); then
        first=baseline second=current
    else
        first=current second=baseline
    fi
    echo "   [$(size_label "$SIZE"), cores $CORE, round $ROUND of $ROUNDS; $(date +%H:%M:%S), load average" \
        "$(cut -d ' ' -f 1 /proc/loadavg)]"
    if [ "$sessions" = start ]; then
        for build in "$first" "$second"; do
            session_step "$build" start --session start
        done
        return
    fi
    for build in "$first" "$second"; do
        fill_step "$build"
    done
    floor_step stock-fill
    if [ -n "$TOKENIZER_FLOORS" ]; then
        floor_step tokenizer-fill
        floor_step previous-tokenizer-fill
    fi
    # The same start with and without the tab history, one after the other.
    for build in "$first" "$second"; do
        if ((ROUND % 2)); then
            session_step "$build" start --session start
            session_step "$build" start20 --session start --tabs "$RESTORED_TABS"
        else
            session_step "$build" start20 --session start --tabs "$RESTORED_TABS"
            session_step "$build" start --session start
        fi
    done
    for build in "$first" "$second"; do
        session_step "$build" use --session use --rare "$RARE" --common "$COMMON" --pages "$PAGES"
    done
}

core_setting() {
    CPUS="" DRIVER_CPUS=""
    if [ "$1" != all ]; then
        CPUS="0-$(($1 - 1))"
        if (($(nproc) > $1)); then
            DRIVER_CPUS="$1-$(($(nproc) - 1))"
        fi
    fi
}

main() {
    local began
    began="$(date +%s)"
    parse_options "$@"
    check_tools
    BASELINE_HASH="$(git -C "$ROOT" rev-parse --verify --quiet "$BASELINE^{commit}")" ||
        fail "$BASELINE names no commit"
    # The program's own choice of fill threads, and its splash without pauses.
    unset TARVELIN_FILL_THREADS
    export TARVELIN_SPLASH_PAUSES=0
    mkdir -p "$BENCH_DIR"
    build_current
    build_baseline
    mkdir -p "$BENCH_DIR/runs"
    make_templates

    local current dirty=""
    current="$(git -C "$ROOT" rev-parse HEAD)"
    [ -z "$(git -C "$ROOT" status --porcelain --untracked-files=no)" ] || dirty=" with uncommitted changes"
    RESULTS="$BENCH_DIR/bench-results-$(date +%Y%m%d-%H%M%S).tsv"
    : >"$RESULTS"
    echo
    echo "Current:  ${current:0:12}$dirty ($ROOT)"
    echo "Baseline: ${BASELINE_HASH:0:12} ($(git -C "$ROOT" log -1 --format=%s "$BASELINE_HASH"))"
    echo "Machine:  $(nproc) cores ($(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo))," \
        "$(awk '/MemTotal/ { printf "%.1f GB", $2 / 1e6 }' /proc/meminfo) RAM, load average" \
        "$(cut -d ' ' -f 1-3 /proc/loadavg) at the start"
    echo "Sizes $SIZES, cores $CORES, $ROUNDS rounds; results in $RESULTS"

    local articles bytes sessions
    for SIZE in ${SIZES//,/ }; do
        read -r articles bytes sessions < <(size_spec "$SIZE")
        DB="$(collection "$articles" "$bytes")"
        printf '%s\t-\t-\t-\tcontent_bytes\t%s\n' "$SIZE" \
            "$("$BENCH_DIR/bench/tarvelin_floor_run" --content-bytes "$DB")" >>"$RESULTS"
        RARE="$("$BENCH_DIR/bench/tarvelin_floor_run" --rare-word "$DB")"
        echo
        echo "== $(size_label "$SIZE"): $DB ($articles articles of about $bytes bytes)"
        [ "$sessions" = start ] || echo "   rare word \"$RARE\", common word \"$COMMON\""
        for CORE in ${CORES//,/ }; do
            core_setting "$CORE"
            for ((ROUND = 1; ROUND <= ROUNDS; ROUND++)); do
                round "$sessions"
            done
        done
    done

    echo
    /usr/bin/python3 "$ROOT/bench/bench_table.py" "$RESULTS"
    echo
    echo "Whole run: $(($(date +%s) - began)) s, load average $(cut -d ' ' -f 1-3 /proc/loadavg) at the end"
    if ((FAILURES > 0)); then
        echo "$FAILURES measured processes FAILED; their figures are missing from the table" >&2
        exit 1
    fi
}

main "$@"
