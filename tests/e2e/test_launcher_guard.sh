# The instance guard: a running launcher or a held name of the collection ends a new launcher at
# once, with no window and 0, saying in one line on standard error which name it found held; a
# second launcher raises and focuses the first one's window, the dialog or the Stream Player;
# nothing stays held afterwards.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/player_lib.sh"

# Another program's window over the first launcher's, with the focus.
cover() {
  xdotool windowraise "$other" windowfocus "$other"
  [ "$(xdotool getwindowfocus)" = "$other" ] || fail "the other window did not take the focus"
}

# Starts a second launcher, which must end at once, say so and raise the window WINDOW.
second_raises() {
  start_launchpad 2>"$E2E_TMP/err"
  wait_exit "$LAST_PID" 5
  [ "$STATUS" -eq 0 ] || fail "second launcher: status $STATUS"
  [ "$(cat "$E2E_TMP/err")" = 'launchpad: not started: "Corvane CV1 Launcher" is held; a launcher already runs: its window is raised' ] ||
    fail "the second launcher said: $(cat "$E2E_TMP/err")"
  [ "$(xdotool getwindowfocus)" = "$1" ] || fail "the second launcher did not focus window $1"
  xwininfo -root -children | grep -m1 -E '^ +0x[0-9a-f]+ "' | grep -q "^ *$(printf '0x%x' "$1") " ||
    fail "window $1 is not on top: $(xwininfo -root -children | grep '"')"
}

start_launchpad
first=$LAST_PID
dialog=$(wait_window "Corvane 2 Series")
"$BIN/stub_game" &
E2E_PIDS+=("$!")
other=$(wait_window "stub_game")
cover
second_raises "$dialog"
[ "$(xdotool search --onlyvisible --name '^Corvane 2 Series$' | wc -l)" -eq 1 ] ||
  fail "the second launcher showed a dialog"
open_player
cover
second_raises "$PLAYER"
keys "$PLAYER" alt+x
dialog=$(wait_window "Corvane 2 Series")
keys "$dialog" Escape
wait_exit "$first"
[ "$STATUS" -eq 0 ] || fail "first launcher: status $STATUS"

# Each name a game or sibling holds keeps the launcher from starting.
for n in "Corvane Saga" "Corvane 1" "Corvane 2" "Corvane 3 Mutex"; do
  hold_name "$n"
  holder=${E2E_PIDS[-1]}
  start_launchpad 2>"$E2E_TMP/err"
  wait_exit "$LAST_PID"
  [ "$STATUS" -eq 0 ] || fail "with \"$n\" held: status $STATUS"
  [[ $(cat "$E2E_TMP/err") == "launchpad: not started: \"$n\" is held; "* ]] && [ "$(wc -l <"$E2E_TMP/err")" -eq 1 ] ||
    fail "with \"$n\" held the launcher said: $(cat "$E2E_TMP/err")"
  window_exists "Corvane 2 Series" && fail "with \"$n\" held a dialog appeared"
  name_held "Corvane CV1 Launcher" && fail "with \"$n\" held the launcher's name stayed held"
  kill "$holder"; wait "$holder" 2>/dev/null
done

# Started from the menu with no folder remembered, the guard still comes before any window: the
# folder chooser is never shown while a game runs.
hold_name "Corvane 1"
holder=${E2E_PIDS[-1]}
start_program launchpad --menu
wait_exit "$LAST_PID"
[ "$STATUS" -eq 0 ] || fail "from the menu with a game running: status $STATUS"
window_exists "Choose the folder that holds the Corvane 2 games" && fail "the folder chooser showed before the guard"
kill "$holder"; wait "$holder" 2>/dev/null

# Once the game has ended, the launcher starts normally. Return presses the focused "Cancel".
start_launchpad
lp=$LAST_PID
dialog=$(wait_window "Corvane 2 Series")
keys "$dialog" Return
wait_exit "$lp"
[ "$STATUS" -eq 0 ] || fail "status $STATUS"
for n in "Corvane CV1 Launcher" "Corvane Saga" "Corvane 1" "Corvane 2" "Corvane 3 Mutex"; do
  name_held "$n" && fail "\"$n\" is still held"
done
exit 0
