#!/usr/bin/env bash
# Installs what is missing, builds, prepares the run folder and runs the whole
# test suite through ctest.
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
install_missing_packages
build_project
prepare_run_folder
# The sources keep the project's format (.clang-format).
(cd "$ROOT" && git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror)
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)"
