# The checks of the scripts' tests: sourced, not run. Each check prints a line;
# checks_end prints the count and fails when any check did.

passed=0
failed=0

# check WHAT COMMAND...: passes when the command does.
check() {
  local what="$1"; shift
  if "$@"; then
    echo "ok - $what"
    passed=$((passed + 1))
  else
    echo "FAIL - $what"
    failed=$((failed + 1))
  fi
}

checks_end() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
