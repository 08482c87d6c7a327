#!/usr/bin/env bash
# Installs what is missing, builds, prepares the run folder and runs the whole
# test suite through ctest.
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
install_missing_packages
build_project
prepare_run_folder
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)"
