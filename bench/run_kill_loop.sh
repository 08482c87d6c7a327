#!/usr/bin/env bash
# Kills the program at random moments of its exit and checks that every
# settings file it writes is then either exactly what it was before the run
# or exactly what the exit writes: never cut, never empty, never gone.
#
#   bench/run_kill_loop.sh [RUNS]     (500 by default; TARVELIN_BUILD_DIR
#                                      names the built tree, build/ by default)
#
# Each run starts the program on the offscreen platform in a run folder
# whose settings files are written in a form of their own (indented JSON),
# so that the exit's rewrite differs from them byte for byte, sends SIGTERM
# (the exit order runs) once the window waits for input, and SIGKILL at a
# random moment before a whole exit would have ended. The favourites
# are large, so that their save takes a while and is often cut short.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${TARVELIN_BUILD_DIR:-$ROOT/build}"
RUNS="${1:-500}"
PROGRAM="$BUILD_DIR/src/Tarvelin"
[ -x "$PROGRAM" ] || { echo "build the program first: $PROGRAM is missing" >&2; exit 1; }

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
FILES=(tab_history.json search_history.json list_favourites.json font.json)

# The old files, and what the exit writes from them (made by one clean run).
mkdir -p "$WORK/old"
"$BUILD_DIR/tools/collection_builder" synthetic "$WORK/data.db" --seed 1 --tables 2 --articles 50 \
    --average-bytes 500 >/dev/null
python3 - "$WORK/old" <<'PY'
import json, sys
old = sys.argv[1]
def put(name, value):
    with open(f"{old}/{name}", "w", encoding="utf-8") as f:
        json.dump(value, f, ensure_ascii=False, indent=2)
put("tab_history.json", ["Новая вкладка", "Новая вкладка", 1])
put("search_history.json", ["море", "горы", "лес"])
put("list_favourites.json",
    [[f"Книга\nТом {i}\nГлава {i}", "Заметка о прочитанном. " * 40] for i in range(2000)])
put("font.json", ["DejaVu Sans", 14, "#000000"])
PY

prepare() {
    local run="$1"
    rm -rf "$run"
    mkdir -p "$run/settings" "$run/saved_files" "$run/icons" "$run/images/logo_screen" "$run/config"
    cp "$PROGRAM" "$BUILD_DIR/src/Tarvelin.sha256" "$run/"
    ln -s "$WORK/data.db" "$run/data.db"
    cp "$WORK"/old/*.json "$run/settings/"
    echo '{"site": ""}' >"$run/settings/site.json"
}

# CPU time of the process so far, in clock ticks.
cpu_ticks() {
    awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo gone
}

start() {
    local run="$1"
    (cd "$run" && QT_QPA_PLATFORM=offscreen TARVELIN_SPLASH_PAUSES=0 XDG_CONFIG_HOME="$run/config" \
        exec ./Tarvelin >"$run/out.txt" 2>&1) &
    PID=$!
    # Ready when the window is built and the program waits for input: it has
    # taken its lock and its CPU time stands still for a while.
    while [ ! -e "$run/settings/.lock" ]; do
        [ -e "/proc/$PID" ] || { echo "the program ended before it took its lock" >&2; exit 1; }
        sleep 0.01
    done
    local before after still=0
    before=$(cpu_ticks "$PID")
    while [ $still -lt 20 ]; do
        sleep 0.01
        after=$(cpu_ticks "$PID")
        [ "$after" != gone ] || { echo "the program ended during its start" >&2; exit 1; }
        if [ "$after" = "$before" ]; then still=$((still + 1)); else still=0; fi
        before=$after
    done
}

mkdir -p "$WORK/new"
prepare "$WORK/first"
start "$WORK/first"
begun=$(date +%s%N)
kill -TERM "$PID"
wait "$PID" || true
# The kill comes at a random moment of that span and a little after.
SPAN_MS=$((($(date +%s%N) - begun) / 1000000 + 5))
echo "a whole exit takes $SPAN_MS ms"
for name in "${FILES[@]}"; do
    cp "$WORK/first/settings/$name" "$WORK/new/$name"
    cmp -s "$WORK/new/$name" "$WORK/old/$name" && { echo "the exit did not rewrite $name" >&2; exit 1; }
done

old_all=0; new_all=0; mixed=0; bad=0
for i in $(seq "$RUNS"); do
    run="$WORK/run"
    prepare "$run"
    start "$run"
    kill -TERM "$PID"
    delay=$(((RANDOM * 32768 + RANDOM) % SPAN_MS))
    sleep "$((delay / 1000)).$(printf '%03d' $((delay % 1000)))"
    kill -KILL "$PID" 2>/dev/null || true
    wait "$PID" 2>/dev/null || true
    olds=0; news=0
    for name in "${FILES[@]}"; do
        if cmp -s "$run/settings/$name" "$WORK/old/$name"; then
            olds=$((olds + 1))
        elif cmp -s "$run/settings/$name" "$WORK/new/$name"; then
            news=$((news + 1))
        else
            bad=$((bad + 1))
            echo "run $i: settings/$name is neither the old nor the new file ($(stat -c %s "$run/settings/$name" 2>/dev/null || echo missing) bytes)"
        fi
    done
    if [ $olds -eq ${#FILES[@]} ]; then old_all=$((old_all + 1));
    elif [ $news -eq ${#FILES[@]} ]; then new_all=$((new_all + 1));
    else mixed=$((mixed + 1)); fi
done
echo "runs: $RUNS   all old: $old_all   all new: $new_all   cut between files: $mixed   damaged files: $bad"
[ $bad -eq 0 ]
