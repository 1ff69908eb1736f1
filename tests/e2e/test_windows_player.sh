# The Stream Player of launchpad.exe under Wine: the gesture (Shift+Ctrl+click on the dialog's
# surface) opens it; without music it shows the "HEY" box, after which the dialog returns and
# Escape ends the launcher with 0.
. "$(dirname "$0")/windows_lib.sh"

start_exe launchpad.exe
lp=$LAST_PID
dialog=$(wait_window "Corvane 2 Series" 60)
player_gesture "$dialog"
box=$(wait_window "HEY")
screenshot "$box" windows_player_no_music.png
keys "$box" Return
wait_window_gone "$box"
dialog=$(wait_window "Corvane 2 Series")
running "$lp" || fail "the launcher ended after the box"
keys "$dialog" Escape
wait_exit "$lp"
[ "$STATUS" -eq 0 ] || fail "launcher exit status $STATUS"
exit 0
