#!/usr/bin/env bash
# Installs what is missing, builds, prepares the run folder and starts the
# program on the demo collection.
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
install_missing_packages
build_project
prepare_run_folder
cd "$RUN_DIR"
exec ./Tarvelin "$@"
