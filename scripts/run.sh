#!/usr/bin/env bash
# Installs what is missing, builds Glimmerdeep and starts the client in the
# user's display. Without a display (no DISPLAY) it starts the client under an
# Xvfb of its own on a free display number, with a screen large enough for the
# window the configuration asks for, saves a PNG screenshot of the window once
# it has drawn the planet and turned towards its horizon, prints where, and
# ends the client by its process id. It
# ends with a non-zero code and the reason when there is no screenshot, at
# once when the client shows a box instead (a box waits for an answer that
# no one headless gives). Whichever way it ends, it removes its temporary
# files.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

# How long the window may take to appear, generous for a loaded machine.
WINDOW_SECONDS="${WINDOW_SECONDS:-120}"
# How long the client may take to end once asked to.
END_SECONDS=30
# Before the screenshot, the user's look towards the horizon: the left button
# dragged from the window's centre up by 0.4 of its height (40 degrees of
# mouse look). The start view itself looks straight down at the planet, whose
# horizon lies beyond the field of view; after the look, land, sea and sky
# all show.
START_LOOK="0.5,0.5,0.5,0.1"

gd_install_missing
gd_configure_release
gd_build "$GD_RELEASE" glimmerdeep window_shot window_size gd_archive gd_data gd_tree
client_program="$GD_RELEASE/bin/glimmerdeep"

# The client reads and writes its files (glimmerdeep.cfg, log.txt) in the folder it
# runs in, beside the assets the build made; headless, its stderr goes to
# stderr.txt there. Its console saves and loads scripts in scripts/ there, a
# folder the client does not make itself.
GD_RUN="${GD_RUN:-$GD_BUILD/run}"
GD_SHOT="${GD_SHOT:-$GD_BUILD/glimmerdeep-screenshot.png}"
mkdir -p "$GD_RUN/scripts" "$(dirname "$GD_SHOT")"
cp "$GD_RELEASE/run/archive.qra" "$GD_RELEASE/run/ground.gls" "$GD_RELEASE/run/water.gls" "$GD_RELEASE/run/tree.cgs" "$GD_RUN/"
GD_SHOT="$(cd "$(dirname "$GD_SHOT")" && pwd)/$(basename "$GD_SHOT")"
cd "$GD_RUN"
if [ -n "${DISPLAY:-}" ]; then
  gd_log "starting glimmerdeep on $DISPLAY"
  code=0
  "$client_program" || code=$?
  gd_log "glimmerdeep ended with code $code"
  exit "$code"
fi

fail() {
  gd_log "no screenshot: $*"
  exit 1
}

# The client's window is at the screen's corner, as large as its configuration
# asks, read here as the client reads it (includes, every form of a number).
# A configuration with errors, or with a size the window system cannot
# make, opens no window: the client says why in its box.
size="$("$GD_RELEASE/bin/window_size" 2>/dev/null)" || size="0 0"
read -r width height <<<"$size"
screen="$((width > 1280 ? width : 1280))x$((height > 1024 ? height : 1024))"

client=""
shooter=""
shot_errors=""
end_all() {
  [ -z "$shooter" ] || kill "$shooter" 2>/dev/null || true
  [ -z "$client" ] || kill "$client" 2>/dev/null || true
  gd_stop_xvfb
  gd_remove_xvfb_files
  [ -z "$shot_errors" ] || rm -f "$shot_errors"
}
trap end_all EXIT

gd_log "no DISPLAY: starting glimmerdeep under an Xvfb of its own"
gd_start_xvfb 95 "$screen" || fail "no Xvfb could be started"
client_errors="$GD_RUN/stderr.txt"
"$client_program" 2>"$client_errors" &
client=$!
gd_log "glimmerdeep runs as process $client"
shot_errors="$(mktemp)"
rm -f "$GD_SHOT"
"$GD_RELEASE/bin/window_shot" "[Application]" "$GD_SHOT" "$WINDOW_SECONDS" "$START_LOOK" 2>"$shot_errors" &
shooter=$!

show_client_errors() {
  if [ -s "$client_errors" ]; then
    gd_log "glimmerdeep wrote to stderr:"
    sed 's/^/    /' "$client_errors"
  fi
}

# Whichever ends first: the screenshot (taken or not) or the client.
ended="$(gd_first_to_end "$shooter" "$client")"
code=0
wait "$ended" || code=$?
if [ "$ended" = "$client" ]; then
  client=""
  show_client_errors
  fail "glimmerdeep ended with code $code before its window could be captured"
fi
shooter=""
reason="$(cat "$shot_errors")"
case "$code" in
  0) gd_log "screenshot of the window saved to $GD_SHOT" ;;
  2) show_client_errors; fail "the window did not appear: $reason" ;;
  3) show_client_errors; fail "glimmerdeep shows a box, which no one here can answer: $reason" ;;
  *) show_client_errors; fail "the capture failed: $reason" ;;
esac

kill "$client" 2>/dev/null || true
deadline=$((SECONDS + END_SECONDS))
while kill -0 "$client" 2>/dev/null && [ $SECONDS -lt $deadline ]; do
  sleep 0.05
done
if kill -0 "$client" 2>/dev/null; then
  kill -KILL "$client"
  show_client_errors
  gd_log "glimmerdeep (process $client) did not end within $END_SECONDS s of SIGTERM: killed"
  exit 1
fi
code=0
wait "$client" || code=$?
# Only a switched display mode makes the client catch SIGTERM and end with 0.
case "$code" in
  0 | 143) gd_log "ended glimmerdeep (process $client) with SIGTERM" ;;
  *) show_client_errors; gd_log "glimmerdeep (process $client) ended with code $code"; exit "$code" ;;
esac
client=""
