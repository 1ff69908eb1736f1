# The unit tests that need a display (skipped by the unit-test run when it has none) on this
# test's virtual display.
. "$(dirname "$0")/lib.sh"

for unit in test_ui test_game_dialog; do
  [ -x "$BIN/$unit" ] || fail "$BIN/$unit is missing"
  out=$("$BIN/$unit" 2>&1)
  status=$?
  [ "$status" -eq 0 ] || { echo "$out"; fail "$unit: status $status"; }
  echo "$out" | grep -q "SKIPPED" && { echo "$out"; fail "$unit skipped tests on a display"; }
  note "$unit: $(echo "$out" | grep -E '^\[  PASSED  \]')"
done
exit 0
