#!/usr/bin/env bash
# Installs what is missing, builds, prepares the run folder and runs the whole
# test suite through ctest.
#
#   scripts/test.sh             the Release build in build/
#   scripts/test.sh --sanitize  the same suite, with a short run of every
#                               fuzzer, on the clang build with
#                               AddressSanitizer and UndefinedBehaviorSanitizer
#                               in build-sanitize/ (TARVELIN_SANITIZE_BUILD_DIR)
#   scripts/test.sh --fuzz      the sanitized build, then every fuzzer for 60 s
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
mode="${1:-}"
case "$mode" in
    "" | --sanitize | --fuzz) ;;
    *)
        echo "usage: scripts/test.sh [--sanitize | --fuzz]" >&2
        exit 2
        ;;
esac

install_missing_packages
if [ -z "$mode" ]; then
    build_project
else
    install_missing_packages "${SANITIZER_PACKAGES[@]}"
    build_sanitized_project
fi
prepare_run_folder
# The sources keep the project's format (.clang-format).
(cd "$ROOT" && git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror)
export QT_QPA_PLATFORM=offscreen

if [ "$mode" != --fuzz ]; then
    ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)"
    exit
fi

# Each fuzzer keeps its corpus in its work folder, so a later run goes on
# from where this one stopped; a failing input is left there as crash-….
seconds=60
status=0
TARVELIN_FUZZ_SECONDS=$seconds ctest --test-dir "$BUILD_DIR" -L fuzz --output-on-failure \
    --parallel "$(nproc)" --timeout $((seconds + 600)) || status=$?
echo
echo "Fuzzers, ${seconds} s each:"
for log in "$BUILD_DIR"/tests/fuzz/work/*/fuzz.log; do
    name="$(basename "$(dirname "$log")")"
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
    rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")"
    coverage="$(grep -o 'cov: [0-9]* ft: [0-9]* corp: [^ ]*' "$log" | tail -n 1)"
    printf '  %-20s %10s runs  %6s/s  %s\n' "$name" "$runs" "$rate" "$coverage"
done
exit $status
