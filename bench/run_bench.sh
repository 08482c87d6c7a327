#!/usr/bin/env bash
# Builds the benchmark, makes the two synthetic collections (about 10 MB and
# about 100 MB of content) when they are missing, times the start-up steps on
# both against the bare SQLite C API, measures the peak memory of a whole
# start-up of the real program on each, and ends with the cost per MB at both
# sizes.
#
#   bench/run_bench.sh            (TARVELIN_BENCH_DIR overrides the build folder)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${TARVELIN_BENCH_DIR:-$ROOT/build-bench}"

# label, articles, search-table fill repeats
SIZES=("10k 10000 9" "100k 100000 5")
TABLES=8
AVERAGE_BYTES=1000
SEED=1
# One of these forms is in the text of every article, so that the common-word
# search has every article as a hit (tarvelin_bench_reading_search plants the
# same forms in a collection it makes itself).
FORMS=пакет,пакета,пакету,пакетом,пакете,пакеты,пакетов,пакетам,пакетами,пакетах

build() {
    cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$BUILD_DIR" -j8 --target tarvelin_bench tarvelin_bench_reading_search collection_builder Tarvelin \
        >/dev/null
}

collection() {
    local label="$1" articles="$2"
    local db="$BUILD_DIR/synthetic-$label-planted.db"
    if [ ! -f "$db" ]; then
        echo "Making $db" >&2
        "$BUILD_DIR/tools/collection_builder" synthetic "$db" --seed "$SEED" --tables "$TABLES" \
            --articles "$articles" --average-bytes "$AVERAGE_BYTES" --every-article "$FORMS" >&2
    fi
    echo "$db"
}

field() {
    # field FILE KEY: the value of KEY in a summary file of tarvelin_bench
    awk -v key="$2" '$1 == key { print $2 }' "$1"
}

# CPU ticks (user + system) and resident kB of process $1. The name in
# /proc/PID/stat is in parentheses and may hold blanks, so count after it.
cpu_ticks() { sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
status_kb() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"; }

# Starts the real program in a run folder of its own holding the collection
# as data.db, waits until the window is up and the program idle (no CPU time
# and no growth of the resident set for 1.5 s), then closes it with SIGTERM
# as a desktop session does. /usr/bin/time gives the peak resident set of the
# whole run, exit included.
startup_memory() {
    local db="$1" label="$2" run
    run="$(mktemp -d "$BUILD_DIR/startup-run.XXXXXX")"
    mkdir -p "$run/settings" "$run/saved_files" "$run/icons" "$run/images/logo_screen" "$run/.config"
    # No update check: it would wait on the network and end in a message box.
    printf '{"site": ""}' >"$run/settings/site.json"
    cp "$BUILD_DIR/src/Tarvelin" "$BUILD_DIR/src/Tarvelin.sha256" "$run/"
    cp "$db" "$run/data.db"

    local started
    started="$(date +%s%N)"
    (cd "$run" && exec env QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$run/.config" TARVELIN_SPLASH_PAUSES=0 \
        /usr/bin/time -f '%M %e %x' -o "$run/time.txt" ./Tarvelin >"$run/output.txt" 2>&1) &
    local time_pid=$! pid=""
    for ((i = 0; i < 400 && ${#pid} == 0; i++)); do
        pid="$(awk '{ print $1 }' "/proc/$time_pid/task/$time_pid/children" 2>/dev/null || true)"
        [ -n "$pid" ] || sleep 0.05
    done
    if [ -z "$pid" ]; then
        echo "   $label: the program did not start" && wait "$time_pid" || true
        return
    fi

    local previous_cpu=-1 previous_rss=-1 still=0 idle_since="" cpu rss now
    while kill -0 "$pid" 2>/dev/null; do
        sleep 0.25
        cpu="$(cpu_ticks "$pid" 2>/dev/null)" || break
        rss="$(status_kb "$pid" VmRSS 2>/dev/null)" || break
        now="$(date +%s%N)"
        if ((previous_cpu >= 0 && cpu - previous_cpu <= 1 && rss - previous_rss <= 256 && previous_rss - rss <= 256)); then
            still=$((still + 1))
            [ -n "$idle_since" ] || idle_since="$now"
        else
            still=0 idle_since=""
        fi
        previous_cpu="$cpu" previous_rss="$rss"
        ((still < 6)) || break
        if (((now - started) / 1000000000 > 300)); then
            echo "   $label: no idle window after 300 s; killed"
            kill -KILL "$pid"
            wait "$time_pid" || true
            return
        fi
    done
    local hwm
    hwm="$(status_kb "$pid" VmHWM 2>/dev/null || echo 0)"
    kill -TERM "$pid" 2>/dev/null || true
    local waited=0
    while kill -0 "$pid" 2>/dev/null && ((waited < 600)); do
        sleep 0.1
        waited=$((waited + 1))
    done
    local killed=""
    if kill -0 "$pid" 2>/dev/null; then
        killed="yes"
        kill -KILL "$pid"
    fi
    wait "$time_pid" || true
    if [ -n "$killed" ] || [ "$(wc -l <"$run/time.txt")" -gt 1 ]; then
        echo "   $label: the program did not end by itself within 60 s of SIGTERM: $(head -n 1 "$run/time.txt")"
    fi

    local peak_kb elapsed status content limit
    read -r peak_kb elapsed status < <(tail -n 1 "$run/time.txt")
    content="$("$BUILD_DIR/bench/tarvelin_bench" --content-bytes "$db")"
    awk -v peak_kb="$peak_kb" -v hwm="$hwm" -v content="$content" -v up_ns="$((${idle_since:-$now} - started))" \
        -v elapsed="$elapsed" -v status="$status" -v label="$label" '
        BEGIN {
            peak = peak_kb * 1024 / 1e6
            limit = 1.5 * content / 1e6 + 150
            printf "   %-6s content %7.2f MB   peak RSS %7.1f MB   limit 1.5 x content + 150 = %6.1f MB   ratio %.3f   %s\n",
                label, content / 1e6, peak, limit, peak / limit, (peak <= limit ? "met" : "MISSED")
            printf "          peak RSS until the window was up and idle %.1f MB; up and idle after %.1f s; whole run %s s, exit status %s\n",
                hwm * 1024 / 1e6, up_ns / 1e9, elapsed, status
            printf "          peak per content MB %.2f MB\n", peak / (content / 1e6)
        }'
    printf '%s %s\n%s %s\n' "peak_mb_$label" "$(awk -v k="$peak_kb" 'BEGIN { print k * 1024 / 1e6 }')" \
        "content_mb_$label" "$(awk -v c="$content" 'BEGIN { print c / 1e6 }')" >>"$MEMORY_SUMMARY"
    if [ -s "$run/output.txt" ]; then
        grep -v -e XDG_RUNTIME_DIR -e propagateSizeHints "$run/output.txt" | sed 's/^/          program: /' | head -n 5 || true
    fi
    rm -rf "$run"
}

main() {
    local began
    began="$(date +%s)"
    build
    command -v /usr/bin/time >/dev/null || {
        echo "/usr/bin/time is missing: apt-get install time" >&2
        exit 1
    }
    MEMORY_SUMMARY="$BUILD_DIR/bench-memory.txt"
    : >"$MEMORY_SUMMARY"

    local size label articles repeats db
    for size in "${SIZES[@]}"; do
        read -r label articles repeats <<<"$size"
        db="$(collection "$label" "$articles")"
        QT_QPA_PLATFORM=offscreen "$BUILD_DIR/bench/tarvelin_bench" "$db" --repeats "$repeats" \
            --summary "$BUILD_DIR/bench-summary-$label.txt" 2> >(grep -v -e XDG_RUNTIME_DIR -e propagateSizeHints >&2)
        echo
    done

    echo "4. Peak memory of a whole start-up of the real program (QT_QPA_PLATFORM=offscreen, MB = 10^6 bytes)"
    for size in "${SIZES[@]}"; do
        read -r label articles repeats <<<"$size"
        startup_memory "$BUILD_DIR/synthetic-$label-planted.db" "$label"
    done
    echo

    local small="$BUILD_DIR/bench-summary-10k.txt" large="$BUILD_DIR/bench-summary-100k.txt"
    echo "5. Cost per MB of content at both sizes (large / small = 1.00 when the cost grows linearly)"
    printf '   %-44s %12s %12s %14s\n' "" "10k, per MB" "100k, per MB" "100k / 10k"
    local key what a b ma mb
    ma="$(field "$small" content_mb)"
    mb="$(field "$large" content_mb)"
    for key in "fill_ours_ms:1. fill, ours" "fill_floor_ms:1. fill, floor" "fill_untuned_ms:1. fill, window's SQL, no options" \
        "fill_tokenizer_ms:1. fill, C API, search table's tokenizer" "fill_previous_tokenizer_ms:1. fill, C API, previous tokenizer" \
        "load_ours_ms:2. load, ours" "load_floor_ms:2. load, floor" "tree_ours_ms:3. tree + model, ours" \
        "window_ms:   whole window constructor"; do
        what="${key#*:}"
        key="${key%%:*}"
        a="$(field "$small" "$key")"
        b="$(field "$large" "$key")"
        awk -v a="$a" -v b="$b" -v ma="$ma" -v mb="$mb" -v what="$what" \
            'BEGIN { printf "   %-44s %9.2f ms %9.2f ms %14.2f\n", what, a / ma, b / mb, (b / mb) / (a / ma) }'
    done
    a="$(field "$MEMORY_SUMMARY" peak_mb_10k)"
    b="$(field "$MEMORY_SUMMARY" peak_mb_100k)"
    awk -v a="$a" -v b="$b" -v ma="$ma" -v mb="$mb" 'BEGIN {
        printf "   %-44s %9.2f MB %9.2f MB %14.2f\n", "4. peak memory", a / ma, b / mb, (b / mb) / (a / ma)
        printf "   %-44s %25.2f MB per MB of content\n", "4. peak memory, growth from 10k to 100k", (b - a) / (mb - ma)
    }'
    echo
    for label in 10k 100k; do
        echo "6. Reading and search on the $label collection, beside setHtml and the bare statement"
        QT_QPA_PLATFORM=offscreen "$BUILD_DIR/bench/tarvelin_bench_reading_search" \
            "$BUILD_DIR/synthetic-$label-planted.db" 2>/dev/null
        echo
    done
    echo
    echo "Whole run: $(($(date +%s) - began)) s"
}

main "$@"
