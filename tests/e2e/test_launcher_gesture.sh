# The hidden gesture: Shift+Ctrl with a left press on the dialog's own surface leaves the dialog
# for the Stream Player; one of the two keys alone, the right button, or a press on an enabled
# button does not.
. "$(dirname "$0")/lib.sh"
TW=186 TH=93

start_launchpad
lp=$LAST_PID
dialog=$(wait_window "Corvane 2 Series")
window_geometry "$dialog"
surface_x=$(dlu_x 150) surface_y=$(dlu_y 76)   # right of "Cancel"

click "$dialog" "$surface_x" "$surface_y" shift
click "$dialog" "$surface_x" "$surface_y" ctrl
click "$dialog" "$surface_x" "$surface_y"
button=3 click "$dialog" "$surface_x" "$surface_y" shift ctrl
sleep 0.5
window_mapped "$dialog" || fail "the dialog ended without the whole gesture"

click "$dialog" "$surface_x" "$surface_y" shift ctrl
wait_window_gone "$dialog"
running "$lp" || fail "the gesture ended the launcher"
# The player (or its "HEY" box when there is no music) until it is left, then the dialog again.
limit=$(deadline 30)
while before "$limit"; do
  if window_exists "HEY"; then
    keys "$(wait_window "HEY")" Return
  elif window_exists "Corvane 2 Series Launcher"; then
    keys "$(wait_window "Corvane 2 Series Launcher")" alt+x
  fi
  window_exists "Corvane 2 Series" && break
  sleep 0.3
done
dialog=$(wait_window "Corvane 2 Series")

# Shift+Ctrl on "Cancel" is a press of "Cancel": the launcher ends.
window_geometry "$dialog"
click "$dialog" "$(dlu_x 91)" "$(dlu_y 76)" shift ctrl
wait_exit "$lp"
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
exit 0
