# Shared set-up of run.sh and test.sh: sourced, not run.
# Installs the Debian packages that are missing (and only those), then offers
# the build helpers.

GD_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
GD_BUILD="${GD_BUILD:-$GD_ROOT/build}"
GD_JOBS="${GD_JOBS:-$(nproc)}"

GD_PACKAGES=(
  cmake ninja-build g++ clang libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libbz2-dev zlib1g-dev
  libx11-dev libxrandr-dev libxtst-dev libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri
  xvfb xauth
)

gd_log() { printf '== %s\n' "$*"; }

gd_install_missing() {
  local missing=() package
  for package in "${GD_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  gd_log "installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# gd_configure DIR [cmake options...]
gd_configure() {
  local dir="$1"; shift
  cmake -S "$GD_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
}

# gd_build DIR [targets...]
gd_build() {
  local dir="$1"; shift
  if [ $# -gt 0 ]; then
    cmake --build "$dir" -j "$GD_JOBS" --target "$@"
  else
    cmake --build "$dir" -j "$GD_JOBS"
  fi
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

# gd_start_xvfb DISPLAY_NUMBER: starts an Xvfb of our own, large enough for the
# display-mode tests, and exports DISPLAY; gd_stop_xvfb ends it.
gd_start_xvfb() {
  local number="$1" tries
  Xvfb ":$number" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  GD_XVFB_PID=$!
  export DISPLAY=":$number" MESA_SHADER_CACHE_DISABLE=true
  for tries in $(seq 100); do
    kill -0 "$GD_XVFB_PID" 2>/dev/null || break
    [ -e "/tmp/.X11-unix/X$number" ] && return 0
    sleep 0.1
  done
  gd_log "Xvfb :$number did not start"
  return 1
}

gd_stop_xvfb() {
  [ -n "${GD_XVFB_PID:-}" ] && kill "$GD_XVFB_PID" 2>/dev/null && wait "$GD_XVFB_PID" 2>/dev/null
  GD_XVFB_PID=""
}
