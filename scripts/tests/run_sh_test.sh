#!/usr/bin/env bash
# run.sh without a display: it takes a screenshot of the client's window on a
# free display with a screen that fits the window, and when it cannot, it ends
# non-zero and says why, at once when the client shows a box; whichever way
# it ends, it leaves no temporary file. window_shot tells a missing window
# from a box and from a failed capture; window_size reads the window's size
# as the client does, and refuses as the client refuses. Uses the release
# tree that test.sh (or run.sh) has built.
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
# glimmerdeep.cfg the case may have written), its output in NAME.out, its
# exit code in NAME.code and its temporary files in NAME.tmp.
headless_run() {
  local name="$1"; shift
  mkdir -p "$work/$name" "$work/$name.tmp"
  local code=0
  env -u DISPLAY GD_RUN="$work/$name" GD_SHOT="$work/$name.png" TMPDIR="$work/$name.tmp" "$@" \
    bash "$GD_ROOT/scripts/run.sh" >"$work/$name.out" 2>&1 || code=$?
  echo "$code" >"$work/$name.code"
}

exit_code_is() { [ "$(cat "$work/$1.code")" = "$2" ] || { echo "    exit code $(cat "$work/$1.code")"; false; }; }
failed_run() { [ "$(cat "$work/$1.code")" != 0 ]; }
says() { grep -qF -- "$2" "$work/$1.out" || { echo "    no '$2' in:"; sed 's/^/    | /' "$work/$1.out"; false; }; }
left_nothing() {
  [ -z "$(ls -A "$work/$1.tmp")" ] || { echo "    left in the temporary folder: $(ls -A "$work/$1.tmp")"; false; }
}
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
check "... leaving no temporary file" left_nothing first-start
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
mkdir -p "$work/largest"
printf '[Visual]\nScreenWidth = 32767\nScreenHeight = 32767\n' >"$work/largest/glimmerdeep.cfg"
check "window_size gives the largest window the window system makes" window_size_is largest "32767 32767"

# window_size CASE: window_size in the folder CASE, its stdout in
# CASE.size, its stderr in CASE.size-errors, its code in CASE.size-code.
window_size() {
  local code=0
  (cd "$work/$1" && exec "$GD_RELEASE/bin/window_size") >"$work/$1.size" 2>"$work/$1.size-errors" || code=$?
  echo "$code" >"$work/$1.size-code"
}
# refuses CASE LINE...: window_size ended with 1, printed nothing on stdout
# and these lines on stderr.
refuses() {
  local name="$1"; shift
  [ "$(cat "$work/$name.size-code")" = 1 ] || { echo "    exit code $(cat "$work/$name.size-code")"; return 1; }
  [ ! -s "$work/$name.size" ] || { echo "    printed '$(cat "$work/$name.size")'"; return 1; }
  local expected
  expected="$(printf '%s\n' "$@")"
  [ "$(cat "$work/$name.size-errors")" = "$expected" ] ||
    { echo "    stderr:"; sed 's/^/    | /' "$work/$name.size-errors"; false; }
}

# start_run NAME [VAR=VALUE...]: run.sh in the background for a run folder
# NAME, its output in NAME.out and its temporary files in NAME.tmp; `runner`
# is its process. end_run NAME waits for it to end, its code in NAME.code.
start_run() {
  local name="$1"; shift
  mkdir -p "$work/$name" "$work/$name.tmp"
  env -u DISPLAY GD_RUN="$work/$name" GD_SHOT="$work/$name.png" GD_XVFB_FIRST="$occupied" \
    TMPDIR="$work/$name.tmp" "$@" bash "$GD_ROOT/scripts/run.sh" >"$work/$name.out" 2>&1 &
  runner=$!
}
end_run() {
  local code=0
  wait "$runner" || code=$?
  echo "$code" >"$work/$1.code"
}
# while_running SECONDS COMMAND...: waits for the command to succeed while
# run.sh runs, for the seconds at most.
while_running() {
  local deadline=$((SECONDS + $1)); shift
  until "$@" || ! kill -0 "$runner" 2>/dev/null || [ $SECONDS -ge $deadline ]; do
    sleep 0.05
  done
}

# A configuration with errors: window_size lists them, and the client shows
# its error box and never opens its window. run.sh waits no longer for it:
# given an hour for the window, it still ends as soon as the box shows,
# long before BOX_PATIENCE (the default WINDOW_SECONDS) has passed.
BOX_PATIENCE=120
mkdir -p "$work/no-window"
printf '[Visual]\nScreenWidth == oops\n' >"$work/no-window/glimmerdeep.cfg"
window_size no-window
check "window_size on a configuration with errors lists them and ends with 1" refuses no-window \
  "window_size: glimmerdeep.cfg has errors:" \
  " (0) unable to parse \"ScreenWidth == oops\" in line 2 of 'glimmerdeep.cfg' "
start_run no-window WINDOW_SECONDS=3600
while_running "$BOX_PATIENCE" false
box_waited=""
if kill -0 "$runner" 2>/dev/null; then
  box_waited=yes
  kill -TERM "$runner"
fi
end_run no-window
check "the client's error box fails the run" failed_run no-window
check "... within $BOX_PATIENCE s, though the window may take an hour" test -z "$box_waited"
check "... at once, saying so" says no-window \
  "no screenshot: glimmerdeep shows a box, which no one here can answer: window_shot: no picture of '[Application]': the box 'error' shows: its program waits for an answer to it"
check "... and showing the client's stderr" says no-window "unable to parse"
check "... leaving no temporary file" left_nothing no-window

# A window wider than the window system makes: window_size and the client
# refuse it alike, naming the setting and the range, so run.sh's screen
# keeps its least size and no window is made in another size.
mkdir -p "$work/too-wide"
printf '[Visual]\nScreenWidth = 70000\n' >"$work/too-wide/glimmerdeep.cfg"
wide_error=" (0) Visual.ScreenWidth = 70000: the window system makes windows 1 to 32767 pixels wide"
window_size too-wide
check "window_size refuses a window the window system cannot make" refuses too-wide \
  "window_size: glimmerdeep.cfg has errors:" "$wide_error"
# A refused number of up to 12 digits is quoted whole, a longer one by its
# first 12 digits and its length.
mkdir -p "$work/twelve-digits" "$work/thirteen-digits"
printf '[Visual]\nScreenWidth = 123456789012\n' >"$work/twelve-digits/glimmerdeep.cfg"
printf '[Visual]\nScreenWidth = 1234567890123\n' >"$work/thirteen-digits/glimmerdeep.cfg"
window_size twelve-digits
window_size thirteen-digits
check "window_size quotes a refused width of 12 digits whole" refuses twelve-digits \
  "window_size: glimmerdeep.cfg has errors:" \
  " (0) Visual.ScreenWidth = 123456789012: the window system makes windows 1 to 32767 pixels wide"
check "... and one of 13 by its first 12 and its length" refuses thirteen-digits \
  "window_size: glimmerdeep.cfg has errors:" \
  " (0) Visual.ScreenWidth = 123456789012... (13 digits): the window system makes windows 1 to 32767 pixels wide"
headless_run too-wide GD_XVFB_FIRST="$occupied"
check "... and run.sh's screen is the least one" says too-wide "with a 1280x1024 screen"
check "... where the client refuses it in its box" says too-wide "the box 'error' shows"
check "... whose text run.sh shows" says too-wide "$wide_error"

# A client ended while run.sh waits for its window. Its stderr a FIFO that
# no one reads holds it before it even runs (the shell that starts it waits
# to open the FIFO), so it has shown nothing when it is ended.
mkdir -p "$work/ended"
mkfifo "$work/ended/stderr.txt"
start_run ended
client=""
client_started() {
  client="$(sed -n 's/^== glimmerdeep runs as process \([0-9]*\)$/\1/p' "$work/ended.out")"
  [ -n "$client" ]
}
while_running 120 client_started
[ -z "$client" ] || kill -KILL "$client"
end_run ended
check "a client that ends before its window shows fails the run" failed_run ended
check "... with the client's code" says ended "glimmerdeep ended with code 137 before its window could be captured"
check "... leaving no temporary file" left_nothing ended

# run.sh ended while its Xvfb starts: a stand-in Xvfb that never gets
# ready, and marks that it runs.
mkdir -p "$work/stand-in"
printf '#!/usr/bin/env bash\ntouch "%s"\nexec sleep 600\n' "$work/interrupted.xvfb" >"$work/stand-in/Xvfb"
chmod +x "$work/stand-in/Xvfb"
start_run interrupted PATH="$work/stand-in:$PATH"
while_running 120 test -e "$work/interrupted.xvfb"
kill -TERM "$runner"
end_run interrupted
check "run.sh ended while its Xvfb starts" says interrupted "no DISPLAY: starting glimmerdeep under an Xvfb of its own"
check "... leaves no temporary file" left_nothing interrupted

# A window larger than its screen cannot be captured: window_shot says so
# (exit code 1), where a missing window gives 2.
gd_start_xvfb "$occupied" 640x480
# In the first start's folder, which holds all the client needs.
(cd "$work/first-start" && exec "$GD_RELEASE/bin/glimmerdeep" 2>/dev/null) &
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
