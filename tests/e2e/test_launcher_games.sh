# Starting games: only the programs beside the launcher are offered; a game runs with the
# launcher's folder as its current folder while the dialog is gone, and the dialog comes back
# when it ends. A second launcher meanwhile ends at once, silently, with 0, raising nothing.
. "$(dirname "$0")/lib.sh"
TW=186 TH=93

# Only ts2.exe: "Corvane 2" and "Tessaline 1" are greyed, "Tessaline 2" runs it.
install_stub_games ts2.exe
start_launchpad
lp=$LAST_PID
dialog=$(wait_window "Corvane 2 Series")
window_geometry "$dialog"
screenshot "$dialog" launcher_dialog_ts2_only.png
click "$dialog" "$(dlu_x 93)" "$(dlu_y 16)"
click "$dialog" "$(dlu_x 93)" "$(dlu_y 36)"
sleep 0.5
window_mapped "$dialog" || fail "a greyed button ended the dialog"
window_exists "corv2.exe" && fail "corv2.exe started"
click "$dialog" "$(dlu_x 93)" "$(dlu_y 57)"
game=$(wait_window "ts2.exe")
note "ts2.exe runs in window $game"
window_mapped "$dialog" && fail "the dialog is still shown while the game runs"
window_exists "Corvane 2 Series" && fail "a dialog is shown while the game runs"

# The game is the launcher's child, started in the launcher's folder.
child=$(pgrep -P "$lp" | head -n1)
[ -n "$child" ] || fail "no child process of the launcher"
[ "$(process_cwd "$child")" = "$(cd "$GAME_DIR" && pwd -P)" ] ||
  fail "the game runs in $(process_cwd "$child"), not in the launcher's folder"

# A second launcher while the game runs ends silently with 0: the first has no window to raise,
# and the terminal says so.
start_launchpad 2>"$E2E_TMP/err"
second=$LAST_PID
wait_exit "$second"
[ "$STATUS" -eq 0 ] || fail "the second launcher ended with $STATUS"
window_exists "Corvane 2 Series" && fail "the second launcher showed a dialog"
[ "$(cat "$E2E_TMP/err")" = 'launchpad: not started: "Corvane CV1 Launcher" is held; a launcher already runs, with no window now (a game runs, say)' ] ||
  fail "the second launcher said: $(cat "$E2E_TMP/err")"

# Ending the game brings the dialog back.
click "$game" 180 126
wait_window_gone "$game"
dialog=$(wait_window "Corvane 2 Series")
running "$lp" || fail "the launcher ended with the game"
keys "$dialog" Escape
wait_exit "$lp"
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
name_held "Corvane CV1 Launcher" && fail "the launcher's name is still held"

# corv2.exe beside the launcher: the first button runs it the same way, here from the keyboard
# (the focus starts on "Cancel"; Tab moves on to "Corvane 2").
rm "$GAME_DIR/ts2.exe"
install_stub_games corv2.exe
start_launchpad
lp=$LAST_PID
dialog=$(wait_window "Corvane 2 Series")
keys "$dialog" Tab space
game=$(wait_window "corv2.exe")
window_exists "Corvane 2 Series" && fail "a dialog is shown while corv2.exe runs"
child=$(pgrep -P "$lp" | head -n1)
[ "$(process_cwd "$child")" = "$(cd "$GAME_DIR" && pwd -P)" ] || fail "corv2.exe runs in the wrong folder"
name_held "Corvane CV1 Launcher" || fail "the launcher let go of its name while the game runs"
click "$game" 180 126
dialog=$(wait_window "Corvane 2 Series")
keys "$dialog" Escape
wait_exit "$lp"
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
exit 0
