#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the plain build, the
# same tests under AddressSanitizer + UndefinedBehaviorSanitizer, the
# concurrency tests under ThreadSanitizer, and a short run of every fuzzer.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

FUZZ_SECONDS="${FUZZ_SECONDS:-5}"
started=$SECONDS
# Sanitized builds: light optimisation and line tables only, enough for the
# reports' stack traces and much quicker to compile than full debug records.
SANITIZED_FLAGS=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1")

gd_install_missing

gd_log "plain build and tests"
gd_configure "$GD_BUILD/release" -DCMAKE_BUILD_TYPE=Release
gd_build "$GD_BUILD/release"
(cd "$GD_BUILD/release" && ctest --no-tests=error --output-on-failure -j "$GD_JOBS" -L '^(unit|tsan)$')

gd_log "GL tests under Xvfb"
gd_start_xvfb 91
trap gd_stop_xvfb EXIT
(cd "$GD_BUILD/release" && ctest --no-tests=error --output-on-failure -L gl)
gd_stop_xvfb

gd_log "tests under AddressSanitizer + UndefinedBehaviorSanitizer"
gd_configure "$GD_BUILD/asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${SANITIZED_FLAGS[@]}" -DGD_SANITIZE=address,undefined -DGD_BENCH=OFF
unit_targets=()
for suite in "$GD_ROOT"/tests/*/CMakeLists.txt; do
  grep -q 'LABEL gl' "$suite" || unit_targets+=("test_$(basename "$(dirname "$suite")")")
done
gd_build "$GD_BUILD/asan" "${unit_targets[@]}"
(cd "$GD_BUILD/asan" && gd_without_aslr ctest --no-tests=error --output-on-failure -j "$GD_JOBS" -L '^(unit|tsan)$')

gd_log "concurrency tests under ThreadSanitizer"
gd_configure "$GD_BUILD/tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${SANITIZED_FLAGS[@]}" -DGD_SANITIZE=thread -DGD_BENCH=OFF
if [ -n "$(cd "$GD_ROOT/tests/threads" && ls ./*.cpp 2>/dev/null)" ]; then
  gd_build "$GD_BUILD/tsan" test_threads
  (cd "$GD_BUILD/tsan" && TSAN_OPTIONS="halt_on_error=1" gd_without_aslr ctest --no-tests=error --output-on-failure -j "$GD_JOBS" -L tsan)
fi

gd_log "fuzzers, $FUZZ_SECONDS s each"
gd_configure "$GD_BUILD/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${SANITIZED_FLAGS[@]}" -DGD_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
fuzz_targets=()
for source in "$GD_ROOT"/fuzz/*.cpp; do
  [ -e "$source" ] && fuzz_targets+=("fuzz_$(basename "$source" .cpp)")
done
gd_build "$GD_BUILD/fuzz" "${fuzz_targets[@]}"
fuzz_passed=0
for harness in "$GD_BUILD"/fuzz/fuzz/fuzz_*; do
  [ -x "$harness" ] || continue
  name="${harness##*/fuzz_}"
  work="$GD_BUILD/fuzz/corpus/$name"
  rm -rf "$work" && mkdir -p "$work"
  [ -d "$GD_ROOT/fuzz/corpus/$name" ] && cp -r "$GD_ROOT/fuzz/corpus/$name/." "$work/"
  gd_log "fuzz_$name"
  gd_without_aslr "$harness" -max_total_time="$FUZZ_SECONDS" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=0 "$work" 2>"$GD_BUILD/fuzz/$name.log" \
    || { tail -n 40 "$GD_BUILD/fuzz/$name.log"; exit 1; }
  fuzz_passed=$((fuzz_passed + 1))
done
gd_log "$fuzz_passed fuzzers ran clean"

gd_log "all tests passed in $((SECONDS - started)) s"
