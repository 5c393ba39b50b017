#!/usr/bin/env bash
# run.sh without a display: it takes a screenshot of the client's window on a
# free display with a screen that fits the window, and when it cannot, it ends
# non-zero and says why. window_shot tells a missing window from a failed capture.
# Uses the release tree that test.sh (or run.sh) has built.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../setup.sh"
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

work="$(mktemp -d)"
occupant=""
finish() {
  [ -z "$occupant" ] || kill "$occupant" 2>/dev/null || true
  gd_stop_xvfb
  rm -rf "$work"
}
trap finish EXIT


# headless_run NAME [VAR=VALUE...]: run.sh for a run folder NAME (whose
# glimmerdeep.cfg the case may have written), its output in NAME.out and its
# exit code in NAME.code.
headless_run() {
  local name="$1"; shift
  mkdir -p "$work/$name"
  local code=0
  env -u DISPLAY GD_RUN="$work/$name" GD_SHOT="$work/$name.png" "$@" \
    bash "$GD_ROOT/scripts/run.sh" >"$work/$name.out" 2>&1 || code=$?
  echo "$code" >"$work/$name.code"
}

exit_code_is() { [ "$(cat "$work/$1.code")" = "$2" ] || { echo "    exit code $(cat "$work/$1.code")"; false; }; }
failed_run() { [ "$(cat "$work/$1.code")" != 0 ]; }
says() { grep -qF -- "$2" "$work/$1.out" || { echo "    no '$2' in:"; sed 's/^/    | /' "$work/$1.out"; false; }; }
png_size_is() {
  local size
  # The IHDR chunk's width and height, big-endian, at bytes 16 to 23.
  size="$(od -An -tu1 -j16 -N8 "$1" 2>/dev/null |
    awk '{ printf "%dx%d", (($1*256+$2)*256+$3)*256+$4, (($5*256+$6)*256+$7)*256+$8 }')"
  [ "$size" = "$2" ] || { echo "    picture '$1' is '${size:-missing}'"; false; }
}

# A display number run.sh would otherwise take, held by a server of the test's own.
gd_start_xvfb "${GD_XVFB_FIRST:-95}" 640x480
occupied="${DISPLAY#:}"
occupant="$GD_XVFB_PID"
GD_XVFB_PID=""
unset DISPLAY

headless_run first-start GD_XVFB_FIRST="$occupied"
check "a first start in an empty folder gives the default 800x600 window's picture" \
  png_size_is "$work/first-start.png" 800x600
check "... and ends with 0" exit_code_is first-start 0
check "... having written the sample configuration" test -s "$work/first-start/glimmerdeep.cfg"
check "... beside the tree model the build wrote" cmp -s "$GD_RELEASE/run/tree.cgs" "$work/first-start/tree.cgs"
check "... and a scripts folder, where the console saves its scripts" test -d "$work/first-start/scripts"
check "the build's run folder has a scripts folder too" test -d "$GD_RELEASE/run/scripts"
check "the occupied display :$occupied is skipped" \
  bash -c "grep -q '^== Xvfb :[0-9]' '$work/first-start.out' && ! grep -q '^== Xvfb :$occupied ' '$work/first-start.out'"
check "... and its server is left running" kill -0 "$occupant"

mkdir -p "$work/large"
printf '[Visual]\n\tScreenWidth\t= 1600\n\tScreenHeight\t= 1200\n' >"$work/large/glimmerdeep.cfg"
headless_run large GD_XVFB_FIRST="$occupied"
check "a window larger than 1280x1024 gets a screen that holds it" png_size_is "$work/large.png" 1600x1200
check "... and ends with 0" exit_code_is large 0

# The window's size as the client reads it: from a file the configuration
# includes, in a number with leading zeros.
mkdir -p "$work/included"
printf '[external]\nFILE = "visual.cfg"\n' >"$work/included/glimmerdeep.cfg"
printf '[Visual]\n\tScreenWidth\t= 0000000001600\n\tScreenHeight\t= 1200\n' >"$work/included/visual.cfg"
headless_run included GD_XVFB_FIRST="$occupied"
check "a window asked for in an included file, with leading zeros, gets a screen that holds it" \
  png_size_is "$work/included.png" 1600x1200
check "... and ends with 0" exit_code_is included 0

# window_size, which run.sh asks, prints the size of the window the client
# opens in a folder: the configured one, or the default where there is no
# configuration yet.
window_size_is() {
  local got
  got="$(cd "$work/$1" && "$GD_RELEASE/bin/window_size")" || { echo "    window_size failed in $1"; return 1; }
  [ "$got" = "$2" ] || { echo "    window_size printed '$got' in $1"; false; }
}
mkdir -p "$work/unconfigured"
check "window_size reads an included file and a number with leading zeros" window_size_is included "1600 1200"
check "window_size without a configuration gives the client's default" window_size_is unconfigured "800 600"

# A configuration with errors: the client shows its error box and never opens its window.
broken='[Visual]\nScreenWidth == oops\n'
mkdir -p "$work/no-window"
printf "$broken" >"$work/no-window/glimmerdeep.cfg"
headless_run no-window GD_XVFB_FIRST="$occupied" WINDOW_SECONDS=3
check "a window that never appears fails the run" failed_run no-window
check "... saying so" says no-window "no screenshot: the window did not appear"
check "... naming the windows that did appear" says no-window "(windows shown: 'error')"
check "... and showing the client's stderr" says no-window "unable to parse"

# The same client ended while run.sh waits for its window.
mkdir -p "$work/ended"
printf "$broken" >"$work/ended/glimmerdeep.cfg"
env -u DISPLAY GD_RUN="$work/ended" GD_SHOT="$work/ended.png" GD_XVFB_FIRST="$occupied" \
  bash "$GD_ROOT/scripts/run.sh" >"$work/ended.out" 2>&1 &
runner=$!
client=""
deadline=$((SECONDS + 120))
until [ -n "$client" ] || [ $SECONDS -ge $deadline ] || ! kill -0 "$runner" 2>/dev/null; do
  client="$(sed -n 's/^== glimmerdeep runs as process \([0-9]*\)$/\1/p' "$work/ended.out")"
  [ -n "$client" ] || sleep 0.05
done
# Its error box on stderr shows it is past its start-up and waiting.
until grep -qF "unable to parse" "$work/ended/stderr.txt" 2>/dev/null || [ $SECONDS -ge $deadline ]; do
  sleep 0.05
done
[ -z "$client" ] || kill -KILL "$client"
code=0
wait "$runner" || code=$?
echo "$code" >"$work/ended.code"
check "a client that ends before its window shows fails the run" failed_run ended
check "... with the client's code" says ended "glimmerdeep ended with code 137 before its window could be captured"

# A window larger than its screen cannot be captured: window_shot says so
# (exit code 1), where a missing window gives 2.
gd_start_xvfb "$occupied" 640x480
mkdir -p "$work/too-large"
(cd "$work/too-large" && exec "$GD_RELEASE/bin/glimmerdeep" 2>/dev/null) &
small_client=$!
code=0
"$GD_RELEASE/bin/window_shot" "[Application]" "$work/too-large.png" 120 2>"$work/too-large.out" || code=$?
kill "$small_client" 2>/dev/null || true
wait "$small_client" 2>/dev/null || true
echo "$code" >"$work/too-large.code"
check "window_shot: a window larger than the screen is a failed capture" exit_code_is too-large 1
check "... with the sizes" says too-large "the window (800x600 at 0,0) does not fit on the screen (640x480)"
code=0
"$GD_RELEASE/bin/window_shot" "[Application]" "$work/none.png" 0 2>"$work/none.out" || code=$?
echo "$code" >"$work/none.code"
check "window_shot: no such window gives 2" exit_code_is none 2
code=0
"$GD_RELEASE/bin/window_shot" "[Application]" "$work/bad-drag.png" 0 0.5,0.5,up 2>"$work/bad-drag.out" || code=$?
echo "$code" >"$work/bad-drag.code"
check "window_shot: a drag that is not four fractions is refused" exit_code_is bad-drag 1
check "... with the usage" says bad-drag "usage: window_shot TITLE FILE.png [SECONDS [X0,Y0,X1,Y1]]"

checks_end
