#!/usr/bin/env bash
# Installs what is missing, builds Glimmerdeep and starts the client.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

gd_install_missing
gd_configure "$GD_BUILD/release" -DCMAKE_BUILD_TYPE=Release -DGD_TESTS=OFF -DGD_BENCH=OFF
gd_build "$GD_BUILD/release" glimmerdeep

gd_log "starting glimmerdeep"
cd "$GD_ROOT"
set +e
"$GD_BUILD/release/bin/glimmerdeep"
code=$?
set -e
gd_log "glimmerdeep ended with code $code"
exit "$code"
