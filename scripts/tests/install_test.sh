#!/usr/bin/env bash
# run.sh and test.sh on a machine that lacks some of the listed packages: both
# install exactly the missing ones and go on, or, when the install fails, end
# non-zero naming the packages they could not install and the command that
# failed. Stand-ins on PATH play the package query, the package manager, sudo
# and id; a stand-in cmake marks that a script went on past its set-up, and
# stops it there.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../setup.sh"
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
stand_ins="$work/bin"
mkdir -p "$stand_ins"

# The query answers as dpkg-query -W does: a line for each package it knows,
# "no packages found matching" on stderr for each it does not, and then exit 1.
# Its packages are the lines of $STATE, NAME STATUS..., the last for a name holding.
cat >"$stand_ins/dpkg-query" <<'EOF'
#!/usr/bin/env bash
code=0
for name in "$@"; do
  case "$name" in -*) continue ;; esac
  line="$(grep "^$name " "$STATE" | tail -n 1)"
  if [ -n "$line" ]; then
    printf '%s\n' "$line"
  else
    echo "dpkg-query: no packages found matching $name" >&2
    code=1
  fi
done
exit "$code"
EOF

# The manager records its arguments. Its install fails with $INSTALL=fail, does
# nothing with $INSTALL=nothing, and otherwise marks its packages installed.
cat >"$stand_ins/apt-get" <<'EOF'
#!/usr/bin/env bash
echo "apt-get $*" >>"$MANAGER_LOG"
[ "$1" = install ] || exit 0
case "$INSTALL" in
  fail) echo "E: Unable to locate package ${*: -1}" >&2; exit 100 ;;
  nothing) exit 0 ;;
esac
for name in "$@"; do
  case "$name" in install | -*) ;; *) echo "$name install ok installed" >>"$STATE" ;; esac
done
EOF

# sudo fails with $SUDO=fail, as it does when a password is asked and none comes.
cat >"$stand_ins/sudo" <<'EOF'
#!/usr/bin/env bash
echo "sudo $*" >>"$MANAGER_LOG"
[ "$SUDO" = fail ] && { echo "sudo: a password is required" >&2; exit 1; }
exec "$@"
EOF

cat >"$stand_ins/id" <<'EOF'
#!/usr/bin/env bash
[ "$1" = -u ] && { echo "$USER_ID"; exit 0; }
exec /usr/bin/id "$@"
EOF

cat >"$stand_ins/cmake" <<'EOF'
#!/usr/bin/env bash
echo "cmake $*" >>"$CMAKE_LOG"
exit 97
EOF
chmod +x "$stand_ins"/*

# The machine of every case: all listed packages installed but two, one that
# the query knows not at all and one removed with its configuration kept.
absent="libenet-dev"
removed="xvfb"
missing="$absent $removed"


# run_script CASE SCRIPT INSTALL USER_ID SUDO: the script on a fresh copy of
# the machine, its output in CASE.out, its code in CASE.code, the manager's
# calls in CASE.manager, cmake's in CASE.cmake.
run_script() {
  local name="$1" script="$2" install="$3" user_id="$4" sudo="$5"
  local state="$work/$name.state"
  : >"$state"
  for package in "${GD_PACKAGES[@]}"; do
    case " $missing " in
      *" $package "*) [ "$package" != "$removed" ] || echo "$package deinstall ok config-files" >>"$state" ;;
      *) echo "$package install ok installed" >>"$state" ;;
    esac
  done
  : >"$work/$name.manager"
  : >"$work/$name.cmake"
  local code=0
  env PATH="$stand_ins:$PATH" STATE="$state" MANAGER_LOG="$work/$name.manager" CMAKE_LOG="$work/$name.cmake" \
    INSTALL="$install" USER_ID="$user_id" SUDO="$sudo" GD_BUILD="$work/$name.build" \
    bash "$GD_ROOT/scripts/$script" </dev/null >"$work/$name.out" 2>&1 || code=$?
  echo "$code" >"$work/$name.code"
}

code_is() { [ "$(cat "$work/$1.code")" = "$2" ] || { echo "    exit code $(cat "$work/$1.code")"; false; }; }
says() { grep -qF -- "$2" "$work/$1.out" || { echo "    no '$2' in:"; sed 's/^/    | /' "$work/$1.out"; false; }; }
went_on() { [ -s "$work/$1.cmake" ] || { echo "    cmake was never run"; false; }; }
stopped() { [ ! -s "$work/$1.cmake" ] || { echo "    went on to: $(head -n 1 "$work/$1.cmake")"; false; }; }
# The packages of the manager's install call, in order.
installed_names() {
  sed -n 's/^apt-get install \(.*\)$/\1/p' "$work/$1.manager" | tr ' ' '\n' | grep -v '^-' | paste -sd ' '
}
installs_exactly() {
  local got
  got="$(installed_names "$1")"
  [ "$got" = "$2" ] || { echo "    installed '$got', not '$2'"; false; }
}

for script in run.sh test.sh; do
  run_script "$script-installs" "$script" succeed 0 ok
  check "$script installs exactly the missing packages" installs_exactly "$script-installs" "$missing"
  check "... after updating the package lists" grep -qx "apt-get update -qq" "$work/$script-installs.manager"
  check "... says which" says "$script-installs" "== installing: $missing"
  check "... and goes on to build" went_on "$script-installs"

  run_script "$script-fails" "$script" fail 0 ok
  check "$script whose install fails ends non-zero" bash -c "[ \"\$(cat '$work/$script-fails.code')\" != 0 ]"
  check "... without going on" stopped "$script-fails"
  check "... naming the packages it could not install" says "$script-fails" "== could not install: $missing"
  check "... and the command that failed" \
    says "$script-fails" "== failed: env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing"
done

run_script sudo-installs run.sh succeed 1000 ok
check "not root: the install goes through sudo" grep -q "^sudo env DEBIAN_FRONTEND=noninteractive apt-get install" \
  "$work/sudo-installs.manager"
check "... and goes on" went_on sudo-installs

run_script sudo-fails test.sh succeed 1000 fail
check "not root, and sudo refuses: the script ends non-zero" bash -c "[ \"\$(cat '$work/sudo-fails.code')\" != 0 ]"
check "... without going on" stopped sudo-fails
check "... naming the packages and the command" says sudo-fails "== failed: sudo apt-get update -qq"
check "... that it could not install" says sudo-fails "== could not install: $missing"

run_script nothing-installed run.sh nothing 0 ok
check "a manager that ends with 0 yet installs nothing is no success" stopped nothing-installed
check "... and the packages still missing are named" says nothing-installed "== could not install: $missing"

# Everything installed: no package command at all.
missing=""
run_script complete test.sh succeed 0 ok
check "with nothing missing the manager is not called" bash -c "[ ! -s '$work/complete.manager' ]"
check "... and the script goes on" went_on complete
check "... to the stand-in's code" code_is complete 97

checks_end
