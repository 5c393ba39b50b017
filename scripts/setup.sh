# Shared set-up of run.sh and test.sh: sourced, not run.
# Installs the Debian packages that are missing (and only those), then offers
# the helpers for builds, background processes and Xvfb.

GD_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
GD_BUILD="${GD_BUILD:-$GD_ROOT/build}"
# Absolute, since run.sh starts the client from its run folder.
mkdir -p "$GD_BUILD"
GD_BUILD="$(cd "$GD_BUILD" && pwd)"
GD_JOBS="${GD_JOBS:-$(nproc)}"
# For the scripts' own tests, which run run.sh on the same trees.
export GD_BUILD GD_JOBS
# ccache, when installed, then hits across clones and worktrees too.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$GD_ROOT}"
# Sources that take precompiled headers (the test suites, the benchmarks) are
# cached only with this sloppiness.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros}"

GD_PACKAGES=(
  cmake ninja-build g++ clang libclang-rt-14-dev lld
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libbz2-dev zlib1g-dev
  libenet-dev  # the reference of the network benchmark, nothing else links it
  libx11-dev libxrandr-dev libxtst-dev libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri
  xvfb xauth
)

gd_log() { printf '== %s\n' "$*"; }

# gd_installed PACKAGE...: those of the packages that are installed, a name a
# line. dpkg-query ends with 1 when it knows a name not at all, as on a machine
# that never had the package: that is an answer here, not a failure.
gd_installed() {
  { dpkg-query -W -f='${Package} ${Status}\n' "$@" 2>/dev/null || true; } |
    awk '$2 == "install" && $3 == "ok" && $4 == "installed" { print $1 }'
}

# gd_missing PACKAGE...: those of the packages that are not installed, in order.
gd_missing() {
  local installed package
  installed=" $(gd_installed "$@" | tr '\n' ' ') "
  for package in "$@"; do
    [[ "$installed" == *" $package "* ]] || printf '%s\n' "$package"
  done
}

# gd_install_failed COMMAND PACKAGE...: says what could not be installed and why.
gd_install_failed() {
  local command="$1"; shift
  gd_log "could not install: $*"
  gd_log "failed: $command"
  return 1
}

# Installs the listed packages that are missing, and only those, with apt-get
# as root or through sudo. Ends non-zero, naming the packages and the command
# that failed, when they cannot all be installed.
gd_install_missing() {
  local missing=()
  mapfile -t missing < <(gd_missing "${GD_PACKAGES[@]}")
  [ ${#missing[@]} -gt 0 ] || return 0
  gd_log "installing: ${missing[*]}"
  local as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null ||
      { gd_log "not root, and no sudo to install with"; gd_install_failed "sudo: not found" "${missing[@]}"; return 1; }
    as_root=(sudo)
  fi
  local update=("${as_root[@]}" apt-get update -qq)
  local install=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}")
  "${update[@]}" || { gd_install_failed "${update[*]}" "${missing[@]}"; return 1; }
  "${install[@]}" || { gd_install_failed "${install[*]}" "${missing[@]}"; return 1; }
  local still_missing=()
  mapfile -t still_missing < <(gd_missing "${missing[@]}")
  [ ${#still_missing[@]} -eq 0 ] ||
    { gd_install_failed "${install[*]} (it ended with 0, yet these are not installed)" "${still_missing[@]}"; return 1; }
  gd_log "installed: ${missing[*]}"
}

# gd_configure DIR [cmake options...]: every tree is configured with all the
# options it relies on each time, so a tree made by one script is right for the
# other. ccache is used when it is installed.
gd_configure() {
  local dir="$1"; shift
  local launcher=""
  command -v ccache >/dev/null && launcher=ccache
  cmake -S "$GD_ROOT" -B "$dir" -G Ninja \
    -DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" "$@" >/dev/null
}

# The tree of the client and the tools, shared by run.sh and test.sh.
GD_RELEASE="$GD_BUILD/release"
gd_configure_release() {
  gd_configure "$GD_RELEASE" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
    -DGD_SANITIZE= -DGD_FUZZ=OFF -DGD_TESTS=ON -DGD_BENCH=ON
}

# gd_build DIR TARGET...: builds those targets and what they need, nothing else.
gd_build() {
  local dir="$1"; shift
  cmake --build "$dir" -j "$GD_JOBS" --target "$@"
}

# gd_targets DIR REGEX: the tree's targets whose whole name matches.
gd_targets() {
  ninja -C "$1" -t targets all | sed -n 's/^\([^:/]*\): phony$/\1/p' | grep -E "^($2)\$" || true
}

# gd_without_aslr COMMAND...: sanitizer runtimes cannot always map their shadow
# memory when the kernel randomises mmap with 32 bits (vm.mmap_rnd_bits): gcc's
# never, clang's now and then. Sanitized programs therefore run with address
# randomisation off where setarch allows it.
gd_without_aslr() {
  if setarch "$(uname -m)" -R true 2>/dev/null; then
    setarch "$(uname -m)" -R "$@"
  else
    "$@"
  fi
}

# gd_first_to_end PID...: waits until one of these background processes has
# ended and prints its id, the first given when several have; `wait` then gives
# its code. (wait -n misses a process that ended and was reported already.)
gd_first_to_end() {
  local pid
  while true; do
    for pid in "$@"; do
      kill -0 "$pid" 2>/dev/null || { echo "$pid"; return 0; }
    done
    sleep 0.05
  done
}

# gd_start_xvfb FIRST [WIDTHxHEIGHT]: starts an Xvfb of our own on the first
# free display number from FIRST on (GD_XVFB_FIRST overrides it), with one
# screen of that size (1280x1024, enough for the display-mode tests, unless
# given), and exports DISPLAY. A number is free when no socket or lock file
# names it; Xvfb itself refuses one taken meanwhile, and the next is tried.
# gd_stop_xvfb ends it. Its files while it starts go when it has started or
# failed; gd_remove_xvfb_files removes them when the caller ends meanwhile.
GD_XVFB_TRIES=20
GD_XVFB_READY=""
gd_start_xvfb() {
  local first="${GD_XVFB_FIRST:-$1}" size="${2:-1280x1024}" number ready
  GD_XVFB_READY="$(mktemp)"
  ready="$GD_XVFB_READY"
  for ((number = first; number < first + GD_XVFB_TRIES; number++)); do
    [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ] && continue
    # Xvfb writes the display number to the -displayfd descriptor once it accepts clients.
    Xvfb ":$number" -screen 0 "${size}x24" -nolisten tcp -noreset -displayfd 3 3>"$ready" \
      >"$ready.log" 2>&1 &
    GD_XVFB_PID=$!
    local deadline=$((SECONDS + 60))
    until [ -s "$ready" ] || ! kill -0 "$GD_XVFB_PID" 2>/dev/null || [ $SECONDS -ge $deadline ]; do
      sleep 0.05
    done
    if [ -s "$ready" ]; then
      gd_remove_xvfb_files
      export DISPLAY=":$number" MESA_SHADER_CACHE_DISABLE=true
      gd_log "Xvfb $DISPLAY with a ${size} screen"
      return 0
    fi
    gd_stop_xvfb
    if ! grep -q 'already active\|listening sockets' "$ready.log"; then
      gd_log "Xvfb :$number with a ${size} screen did not start:"
      cat "$ready.log"
      gd_remove_xvfb_files
      return 1
    fi
  done
  gd_remove_xvfb_files
  gd_log "no free display number from :$first to :$((first + GD_XVFB_TRIES - 1))"
  return 1
}

gd_remove_xvfb_files() {
  [ -z "$GD_XVFB_READY" ] || rm -f "$GD_XVFB_READY" "$GD_XVFB_READY.log"
  GD_XVFB_READY=""
}

gd_stop_xvfb() {
  if [ -n "${GD_XVFB_PID:-}" ]; then
    kill "$GD_XVFB_PID" 2>/dev/null || true
    wait "$GD_XVFB_PID" 2>/dev/null || true
  fi
  GD_XVFB_PID=""
  return 0
}
