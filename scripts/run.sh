#!/usr/bin/env bash
# Installs what is missing, builds Glimmerdeep and starts the client in the
# user's display. Without a display (no DISPLAY) it starts the client under an
# Xvfb of its own, saves a PNG screenshot of the window after a few seconds,
# prints where, and ends the client by its process id.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

SHOT_SECONDS="${SHOT_SECONDS:-4}"

gd_install_missing
gd_configure "$GD_BUILD/release" -DCMAKE_BUILD_TYPE=Release -DGD_TESTS=OFF -DGD_BENCH=OFF
gd_build "$GD_BUILD/release" glimmerdeep window_shot

# The client reads and writes its files (glimmerdeep.cfg, log.txt) in the folder it runs in.
GD_RUN="${GD_RUN:-$GD_BUILD/run}"
mkdir -p "$GD_RUN"
cd "$GD_RUN"
if [ -n "${DISPLAY:-}" ]; then
  gd_log "starting glimmerdeep on $DISPLAY"
  set +e
  "$GD_BUILD/release/bin/glimmerdeep"
  code=$?
  set -e
  gd_log "glimmerdeep ended with code $code"
  exit "$code"
fi

gd_log "no DISPLAY: starting glimmerdeep under an Xvfb of its own"
gd_start_xvfb 95
trap gd_stop_xvfb EXIT
"$GD_BUILD/release/bin/glimmerdeep" &
client=$!
gd_log "glimmerdeep runs as process $client"
sleep "$SHOT_SECONDS"
shot="$GD_BUILD/glimmerdeep-screenshot.png"
if "$GD_BUILD/release/bin/window_shot" "[Application]" "$shot" 10; then
  gd_log "screenshot of the window saved to $shot"
else
  gd_log "no screenshot: the window did not appear"
fi
if kill -0 "$client" 2>/dev/null; then
  kill "$client"
  wait "$client" 2>/dev/null || true
  gd_log "ended glimmerdeep (process $client) with SIGTERM"
else
  set +e
  wait "$client"
  code=$?
  set -e
  gd_log "glimmerdeep had already ended with code $code"
  exit "$code"
fi
