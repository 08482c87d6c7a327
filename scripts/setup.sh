# Shared set-up of run.sh and test.sh: installs what is missing, builds,
# prepares the run folder. Sourced, not run.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${TARVELIN_BUILD_DIR:-$ROOT/build}"
RUN_DIR="${TARVELIN_RUN_DIR:-$BUILD_DIR/run}"

PACKAGES=(
    build-essential cmake pkg-config clang-format git
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
    # Qt's own texts (its dialogs, context menus, tool tips) in Russian.
    qt6-translations-l10n
    libsqlite3-dev libstemmer-dev libxml2-dev libbenchmark-dev
    xvfb xauth xdotool openssl
    # The session manager the whole-program tests run the program under.
    libsm-dev libice-dev
    dbus at-spi2-core python3-pyatspi python3-xlib
    hunspell-ru breeze-icon-theme fonts-dejavu-core
    # Font families common on desktops, some named as the start of another
    # ("DejaVu Sans", "DejaVu Sans Condensed"): every test run meets them.
    fonts-dejavu-extra fonts-liberation
    debian-faq-ru maint-guide-ru developers-reference-ru doublecmd-help-ru
)

# The sanitized build and the fuzzers (scripts/test.sh --sanitize, --fuzz):
# clang with its sanitizer and libFuzzer run-time, llvm-symbolizer for the
# reports' stack traces.
SANITIZER_PACKAGES=(clang libclang-rt-14-dev llvm)
SANITIZE_BUILD_DIR="${TARVELIN_SANITIZE_BUILD_DIR:-$ROOT/build-sanitize}"

# Installs the given packages, PACKAGES when none are given, that are missing.
install_missing_packages() {
    [ "$#" -gt 0 ] || set -- "${PACKAGES[@]}"
    local missing=()
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

build_project() {
    cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release
    cmake --build "$BUILD_DIR" --parallel "$(nproc)"
}

# The program, the tools, the tests and the fuzzers built by clang with
# AddressSanitizer and UndefinedBehaviorSanitizer, in a tree of their own;
# the run folder is prepared there too. Debug keeps Qt's own assertions in
# the inline code we compile; the sanitizer options add -O1.
build_sanitized_project() {
    BUILD_DIR="$SANITIZE_BUILD_DIR"
    RUN_DIR="$BUILD_DIR/run"
    cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
        -DTARVELIN_SANITIZE=ON -DTARVELIN_FUZZ=ON -DTARVELIN_BUILD_BENCH=OFF
    cmake --build "$BUILD_DIR" --parallel "$(nproc)"
}

# The demo collection: Debian's Russian documentation, one table per set.
# The developers' reference ships a one-page copy of the whole manual and a
# search page beside its chapters; a folder of links leaves those two out.
prepare_demo_sources() {
    local devref="$BUILD_DIR/demo-sources/developers-reference"
    rm -rf "$devref"
    mkdir -p "$devref"
    for page in /usr/share/developers-reference/ru/*.html; do
        case "${page##*/}" in
            developers-reference.html|search.html) ;;
            *) ln -s "$page" "$devref/" ;;
        esac
    done
    DEMO_SETS=(
        "/usr/share/doc/debian/FAQ/ru"
        "/usr/share/doc/maint-guide-ru/html"
        "Справочник разработчика Debian=$devref"
        "Справка Double Commander=/usr/share/doublecmd/doc/ru"
    )
}

prepare_run_folder() {
    mkdir -p "$RUN_DIR/settings" "$RUN_DIR/saved_files" "$RUN_DIR/icons/dark" "$RUN_DIR/images/logo_screen"
    # Icons, splash pictures and the help page, made from Debian's packages.
    # The dark theme takes its icons from icons/dark/, Breeze's light glyphs.
    "$BUILD_DIR/tools/icons/make_icons" /usr/share/icons/breeze "$RUN_DIR/icons"
    "$BUILD_DIR/tools/icons/make_icons" --dark /usr/share/icons/breeze-dark "$RUN_DIR/icons/dark"
    "$BUILD_DIR/tools/splash/make_splash_pictures" "$RUN_DIR/images/logo_screen"
    cp -f "$ROOT/docs/Help_Trvn.html" "$RUN_DIR/settings/Help_Trvn.html"
    # The executable travels with its checksum; neither is touched after the build.
    cp -f "$BUILD_DIR/src/Tarvelin" "$BUILD_DIR/src/Tarvelin.sha256" "$RUN_DIR/"
    if [ ! -f "$RUN_DIR/data.db" ]; then
        prepare_demo_sources
        "$BUILD_DIR/tools/collection_builder" html "$RUN_DIR/data.db" "${DEMO_SETS[@]}"
    fi
}
