#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test, in three build trees
# that each build only what their stages run:
#   build/release   gcc, Release (shared with run.sh): the client, the tools and
#                   the benchmarks (compiled, so they keep building); runs the
#                   scripts' own tests.
#   build/sanitize  clang, AddressSanitizer + UndefinedBehaviorSanitizer, the
#                   libraries the fuzzers link instrumented for libFuzzer too,
#                   so one build serves the unit, network and GL tests and
#                   every fuzzer. Each suite runs once, here, where a fault
#                   shows at its source.
#   build/tsan      gcc, ThreadSanitizer: the concurrency suites only.
# The stages run one after another, in this order:
#   release build; sanitize build; network and GL tests; unit tests;
#   fuzzers; concurrency tests under ThreadSanitizer.
# Two parts of the run go beside them, so that no core waits idle: the script
# tests, which mostly wait for the client's window, beside the sanitize build,
# and the ThreadSanitizer build beside the network and GL tests (which run one
# case at a time) and the unit tests. It ends before the fuzzers start, whose
# seconds are each fuzzer's own. A part beside is shown whole, with its seconds,
# when it ends, and fails the run as a stage does.
# Each stage prints its seconds and processor seconds, and a summary closes the run.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

FUZZ_SECONDS="${FUZZ_SECONDS:-5}"
GD_SANITIZE_TREE="$GD_BUILD/sanitize"
GD_TSAN_TREE="$GD_BUILD/tsan"
# Sanitized builds: light optimisation and line tables only, enough for the
# reports' stack traces and much quicker to compile than full debug records.
SANITIZED_FLAGS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1"
  -DGD_TESTS=ON -DGD_BENCH=OFF)

CLOCK_TICKS="$(getconf CLK_TCK)"
# cpu_seconds VAR: sets VAR to the processor seconds (user and system) of this
# shell, or of the part beside that calls it, and of the processes it has
# waited for. On a shared machine wall seconds say little; these tell what a
# stage costs wherever it runs.
cpu_seconds() {
  local fields
  read -r -a fields <"/proc/$BASHPID/stat"
  printf -v "$1" '%d' $(((fields[13] + fields[14] + fields[15] + fields[16]) / CLOCK_TICKS))
}

started=$SECONDS
stage_name=""
stage_started=$SECONDS
cpu_seconds stage_cpu
stage_times=()

# record_stage NAME SECONDS CPU: prints a stage's seconds and keeps them for the summary.
record_stage() {
  gd_log "$1: $2 s ($3 s of processor time)"
  stage_times+=("$(printf '%6d s %6d s cpu  %s' "$2" "$3" "$1")")
}

# stage NAME: ends the stage before (printing its seconds) and begins NAME.
stage() {
  local cpu
  cpu_seconds cpu
  [ -z "$stage_name" ] || record_stage "$stage_name" $((SECONDS - stage_started)) $((cpu - stage_cpu))
  stage_name="$1"
  stage_started=$SECONDS
  stage_cpu=$cpu
  [ -n "$stage_name" ] && gd_log "$stage_name"
  return 0
}

# beside NAME FUNCTION [ARG...]: starts FUNCTION in the background, where it
# runs beside the stages that follow, under set -e as a stage does; its output
# goes to a log, its code and seconds to a status file as it ends. One part
# runs beside at a time. It is started as no child of this shell, so that its
# processor seconds count as its own and never as those of the stage during
# which it ends.
beside_name=""
beside_log="$GD_BUILD/beside.log"
beside_cpu_total=0
beside() {
  beside_name="$1"; shift
  gd_log "$beside_name: starts beside the next stages"
  rm -f "$beside_log.status"
  ( (
    beside_started=$SECONDS
    cpu_seconds beside_cpu
    trap 'code=$?; cpu_seconds cpu
      echo "$code $((SECONDS - beside_started)) $((cpu - beside_cpu))" >"$beside_log.status"' EXIT
    "$@"
  ) >"$beside_log" 2>&1 & )
}

# collect: waits for the part beside, shows its output and its seconds, and
# ends the run when it failed.
collect() {
  [ -n "$beside_name" ] || return 0
  local code seconds cpu
  until [ -s "$beside_log.status" ]; do sleep 0.2; done
  read -r code seconds cpu <"$beside_log.status"
  gd_log "$beside_name, as it ran beside:"
  cat "$beside_log"
  record_stage "$beside_name (beside)" "$seconds" "$cpu"
  beside_cpu_total=$((beside_cpu_total + cpu))
  local name="$beside_name"
  beside_name=""
  if [ "$code" -ne 0 ]; then
    gd_log "$name failed with code $code"
    exit "$code"
  fi
}

# At any end, a part still beside is waited for and shown, and no Xvfb of the
# run's own outlives it.
finish() {
  local code=$?
  collect || true
  gd_stop_xvfb
  return "$code"
}
trap finish EXIT

# has_suites TREE LABEL: whether any suite carries that label.
has_suites() {
  [ -n "$(gd_targets "$1" "tests_$2")" ]
}

# Tests run with TMPDIR a folder of 100 characters (longer only when the
# build folder's own path is), so a test whose files fit a path's 153
# characters only under a short temporary directory fails here too. It is
# kept in the build folder, where whatever a crash leaves stays at hand.
GD_TEST_TMPDIR="$GD_BUILD/tmp-"
while [ ${#GD_TEST_TMPDIR} -lt 100 ]; do GD_TEST_TMPDIR+=x; done

# ctest_label TREE LABEL [ctest options...]: the tests of the labels LABEL
# matches whole, with address randomisation off (every tree that runs tests
# is sanitized), under the long temporary directory.
ctest_label() {
  local tree="$1" label="$2"; shift 2
  mkdir -p "$GD_TEST_TMPDIR"
  (cd "$tree" && TMPDIR="$GD_TEST_TMPDIR" gd_without_aslr ctest --no-tests=error --output-on-failure \
    -L "^($label)\$" "$@")
}

# script_tests: every scripts/tests/*_test.sh, on the release tree.
script_tests() {
  local script count=0
  for script in "$GD_ROOT"/scripts/tests/*_test.sh; do
    [ -e "$script" ] || continue
    gd_log "${script#"$GD_ROOT"/}"
    bash "$script"
    count=$((count + 1))
  done
  gd_log "$count script tests passed"
}

stage "installing what is missing"
gd_install_missing

stage "release build: client, tools, benchmarks"
gd_configure_release
gd_build "$GD_RELEASE" glimmerdeep window_shot gd_archive gd_tree $(gd_targets "$GD_RELEASE" 'bench_.*')

beside "script tests" script_tests

stage "sanitize build (clang, ASan+UBSan, libFuzzer): unit, network and GL suites, fuzzers"
gd_configure "$GD_SANITIZE_TREE" "${SANITIZED_FLAGS[@]}" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DGD_SANITIZE=address,undefined -DGD_FUZZ=ON
sanitized_labels=()
for label in unit tsan net gl; do
  has_suites "$GD_SANITIZE_TREE" "$label" && sanitized_labels+=("$label")
done
fuzzers=($(gd_targets "$GD_SANITIZE_TREE" 'fuzz_.*'))
gd_build "$GD_SANITIZE_TREE" "${sanitized_labels[@]/#/tests_}" "${fuzzers[@]}"
collect

gd_configure "$GD_TSAN_TREE" "${SANITIZED_FLAGS[@]}" -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  -DGD_SANITIZE=thread -DGD_FUZZ=OFF
if has_suites "$GD_TSAN_TREE" tsan; then
  beside "ThreadSanitizer build: concurrency suites" gd_build "$GD_TSAN_TREE" tests_tsan
fi

stage "network tests under ASan+UBSan"
if has_suites "$GD_SANITIZE_TREE" net; then
  # One at a time: they share the loopback ports.
  ctest_label "$GD_SANITIZE_TREE" net
else
  gd_log "no network suites yet"
fi

stage "GL tests under ASan+UBSan"
if has_suites "$GD_SANITIZE_TREE" gl; then
  gd_start_xvfb 91
  # Mesa's software driver compiles the same shaders in every case's process;
  # a cache of the run's own, in the build folder, compiles them once.
  export MESA_SHADER_CACHE_DISABLE=false MESA_SHADER_CACHE_DIR="$GD_BUILD/mesa-shader-cache"
  rm -rf "$MESA_SHADER_CACHE_DIR"
  # With a drawing thread per processor, as it starts otherwise, the cases
  # take twice the processor time they take with two, and on two cores longer.
  export LP_NUM_THREADS=2
  # One display for all: the suites switch its modes, so they run one at a time.
  # No leak check: Mesa's software driver keeps allocations to the end, and
  # the leak checker's stop of all threads can fault among the driver's own.
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" ctest_label "$GD_SANITIZE_TREE" gl
  gd_stop_xvfb
  unset DISPLAY MESA_SHADER_CACHE_DISABLE MESA_SHADER_CACHE_DIR LP_NUM_THREADS
else
  gd_log "no GL suites"
fi

stage "unit tests under ASan+UBSan"
ctest_label "$GD_SANITIZE_TREE" 'unit|tsan' -j "$GD_JOBS"
# The fuzzers' seconds are wall seconds: they run with the cores to themselves.
collect

stage "fuzzers, $FUZZ_SECONDS s each, $GD_JOBS at a time"
# fuzz_one NAME: a short run from a fresh copy of the seed corpus; crash
# files are kept beside its log.
fuzz_one() {
  local name="$1" work="$GD_SANITIZE_TREE/corpus/$1"
  rm -rf "$work" && mkdir -p "$work"
  [ -d "$GD_ROOT/fuzz/corpus/$name" ] && cp -r "$GD_ROOT/fuzz/corpus/$name/." "$work/"
  gd_without_aslr "$GD_SANITIZE_TREE/fuzz/fuzz_$name" -max_total_time="$FUZZ_SECONDS" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=0 -artifact_prefix="$GD_SANITIZE_TREE/fuzz/$name-" "$work" \
    >"$GD_SANITIZE_TREE/fuzz/$name.log" 2>&1
}
declare -A fuzzing=()
fuzz_failed=()
# wait_for_a_fuzzer: collects the next fuzzer to end.
wait_for_a_fuzzer() {
  local ended code=0
  ended="$(gd_first_to_end "${!fuzzing[@]}")"
  wait "$ended" || code=$?
  local name="${fuzzing[$ended]}"
  unset "fuzzing[$ended]"
  if [ "$code" -eq 0 ]; then
    gd_log "fuzz_$name ran clean"
  else
    gd_log "fuzz_$name failed with code $code:"
    tail -n 40 "$GD_SANITIZE_TREE/fuzz/$name.log"
    fuzz_failed+=("fuzz_$name")
  fi
}
for fuzzer in "${fuzzers[@]}"; do
  fuzz_one "${fuzzer#fuzz_}" &
  fuzzing[$!]="${fuzzer#fuzz_}"
  [ "${#fuzzing[@]}" -lt "$GD_JOBS" ] || wait_for_a_fuzzer
done
while [ "${#fuzzing[@]}" -gt 0 ]; do
  wait_for_a_fuzzer
done
if [ "${#fuzz_failed[@]}" -gt 0 ]; then
  gd_log "failed: ${fuzz_failed[*]}"
  exit 1
fi
gd_log "${#fuzzers[@]} fuzzers ran clean"

if has_suites "$GD_TSAN_TREE" tsan; then
  stage "concurrency tests under ThreadSanitizer"
  export TSAN_OPTIONS="halt_on_error=1"
  ctest_label "$GD_TSAN_TREE" tsan -j "$GD_JOBS"
else
  gd_log "no concurrency suites"
fi

stage ""
gd_log "seconds per stage:"
printf '%s\n' "${stage_times[@]}"
cpu_seconds total_cpu
gd_log "all tests passed in $((SECONDS - started)) s, $((total_cpu + beside_cpu_total)) s of processor time"
