# launchpad.exe under Wine: the dialog in a games folder, a Windows game started from it and the
# dialog back when the game ends; a second launcher meanwhile ends silently with 0; Escape ends
# it with 0.
. "$(dirname "$0")/windows_lib.sh"

cp "$BIN/stub_game.exe" "$GAME_DIR/corv2.exe"
start_exe launchpad.exe
lp=$LAST_PID
dialog=$(wait_window "Corvane 2 Series" 60)
screenshot "$dialog" windows_launcher_dialog.png
# The focus starts on "Cancel"; Tab moves on to "Corvane 2".
keys "$dialog" Tab space
game=$(wait_window "corv2.exe")
note "corv2.exe runs in window $game"
window_exists "Corvane 2 Series" && fail "the dialog is shown while the game runs"

start_exe launchpad.exe
wait_exit "$LAST_PID"
[ "$STATUS" -eq 0 ] || fail "the second launcher ended with $STATUS"
window_exists "Corvane 2 Series" && fail "the second launcher showed a dialog"

click "$game" 180 60
wait_window_gone "$game"
dialog=$(wait_window "Corvane 2 Series")
running "$lp" || fail "the launcher ended with the game"
keys "$dialog" Escape
wait_exit "$lp"
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
exit 0
