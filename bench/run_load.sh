#!/usr/bin/env bash
# The whole program under load: builds what it needs in build-load/, makes a
# synthetic collection of about 400 MB of content there when it is missing,
# prepares a run folder and lets tarvelin_load_run use the real program on a
# virtual desktop as a reader would (start-up, a search with every article a
# hit, 50 tabs, an export, the exit). Prints the time, the program's CPU time
# and the memory of each step, the cost of each tab, the peak memory and the
# figures per MB of content. Any step that fails ends the script with status 1.
#
#   bench/run_load.sh        (TARVELIN_LOAD_DIR overrides the build folder,
#                             TARVELIN_LOAD_ARTICLES the number of articles)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${TARVELIN_LOAD_DIR:-$ROOT/build-load}"
ARTICLES="${TARVELIN_LOAD_ARTICLES:-400000}"
TABLES=8
AVERAGE_BYTES=1000
SEED=1
TABS=50
# Each random article reloads the whole collection, so only a few of the
# tabs are opened that way; the others come from the content tree.
RANDOM_TABS=5
# Every article's text holds one of these forms of one word, so that a search
# for its dictionary form has every article as a hit.
WORD=пакет
FORMS=пакет,пакета,пакету,пакетом,пакете,пакеты,пакетов,пакетам,пакетами,пакетах

fail() {
    echo "run_load.sh FAILED: $*" >&2
    exit 1
}

check_tools() {
    local tool
    for tool in Xvfb xdotool dbus-daemon cmake; do
        command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh lists the packages)"
    done
    /usr/bin/python3 -c 'import pyatspi, Xlib' 2>/dev/null ||
        fail "Debian's python3 lacks pyatspi or Xlib (python3-pyatspi, python3-xlib)"
}

build() {
    cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DTARVELIN_BUILD_TESTS=ON >/dev/null ||
        fail "cmake could not configure $BUILD_DIR"
    cmake --build "$BUILD_DIR" -j8 --target Tarvelin collection_builder make_icons make_splash_pictures \
        tarvelin_load_run >/dev/null || fail "the build failed"
}

collection() {
    local db="$BUILD_DIR/synthetic-$ARTICLES-every-$WORD.db"
    if [ ! -f "$db" ]; then
        echo "Making $db" >&2
        "$BUILD_DIR/tools/collection_builder" synthetic "$db.part" --seed "$SEED" --tables "$TABLES" \
            --articles "$ARTICLES" --average-bytes "$AVERAGE_BYTES" --every-article "$FORMS" >&2 ||
            fail "the collection could not be made"
        mv "$db.part" "$db"
    fi
    echo "$db"
}

# A run folder as scripts/setup.sh makes one, with the collection as data.db
# and the update check turned off.
prepare_run_folder() {
    local db="$1" run="$2"
    mkdir -p "$run/settings" "$run/saved_files" "$run/icons" "$run/images/logo_screen"
    printf '{"site": ""}' >"$run/settings/site.json"
    "$BUILD_DIR/tools/icons/make_icons" /usr/share/icons/breeze "$run/icons" >/dev/null 2>&1 ||
        echo "   (no icons: the breeze icon theme is missing)"
    "$BUILD_DIR/tools/splash/make_splash_pictures" "$run/images/logo_screen" >/dev/null 2>&1 ||
        echo "   (no splash pictures)"
    cp "$BUILD_DIR/src/Tarvelin" "$BUILD_DIR/src/Tarvelin.sha256" "$run/"
    # The program only reads data.db: a second name for the same file will do.
    ln "$db" "$run/data.db" 2>/dev/null || cp "$db" "$run/data.db"
}

main() {
    local began db run status
    began="$(date +%s)"
    check_tools
    build
    db="$(collection)"
    run="$(mktemp -d "$BUILD_DIR/load-run.XXXXXX")"
    prepare_run_folder "$db" "$run"

    echo "Machine: $(nproc) cores, $(awk '/MemTotal/ { printf "%.1f GB", $2 / 1e6 }' /proc/meminfo) RAM," \
        "load average $(cut -d ' ' -f 1-3 /proc/loadavg) at the start (a shared machine: figures are noisy)"
    echo "Collection: $db ($ARTICLES articles, $TABLES tables, about $AVERAGE_BYTES bytes each, seed $SEED," \
        "a form of \"$WORD\" in each)"
    echo
    status=0
    "$BUILD_DIR/bench/tarvelin_load_run" "$run" --tabs "$TABS" --random "$RANDOM_TABS" --word "$WORD" \
        --details "$BUILD_DIR/load-tabs-$ARTICLES.tsv" || status=$?
    echo
    if [ "$status" -ne 0 ]; then
        if [ -s "$run/program-output.txt" ]; then
            echo "The program's output:" >&2
            grep -v -e XDG_RUNTIME_DIR -e propagateSizeHints "$run/program-output.txt" | tail -n 20 >&2 || true
        fi
        fail "the load run failed; its run folder is kept in $run"
    fi
    rm -rf "$run"
    echo "Whole run: $(($(date +%s) - began)) s, load average $(cut -d ' ' -f 1-3 /proc/loadavg) at the end"
}

main "$@"
