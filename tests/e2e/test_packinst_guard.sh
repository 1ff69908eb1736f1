# A second installer ends with no window while the first runs, and so does one while a game
# runs, each saying in one line on standard error which name it found held; a held
# "Corvane Launcher" gives the "Notice" box; the name of a running launchpad does not stop the
# installer.
. "$(dirname "$0")/packinst_lib.sh"

hold_name "Corvane CV1 Launcher"
start_packinst
first=$LAST_PID
dialog=$(wait_window "$INSTALLER_TITLE")
name_held "Quillon 1 Installer" || fail "the installer does not hold its own name"

start_packinst 2>"$E2E_TMP/err"
second=$LAST_PID
wait_exit "$second"
[ "$STATUS" -eq 0 ] || fail "the second installer ended with $STATUS"
[ "$(xdotool search --onlyvisible --name '.' | wc -l)" -eq 1 ] || fail "the second installer showed a window"
[[ $(cat "$E2E_TMP/err") == 'packinst: not started: "Quillon 1 Installer" is held; '* ]] &&
  [ "$(wc -l <"$E2E_TMP/err")" -eq 1 ] || fail "the second installer said: $(cat "$E2E_TMP/err")"
keys "$dialog" Escape
wait_exit "$first"

hold_name "Corvane 2"
game=${E2E_PIDS[-1]}
start_packinst 2>"$E2E_TMP/err"
wait_exit "$LAST_PID"
[ "$STATUS" -eq 0 ] || fail "the installer beside a game ended with $STATUS"
[[ $(cat "$E2E_TMP/err") == 'packinst: not started: "Corvane 2" is held; a game of the collection runs; '* ]] ||
  fail "the installer beside a game said: $(cat "$E2E_TMP/err")"
kill "$game"; wait "$game" 2>/dev/null

hold_name "Corvane Launcher"
hold_name "Corvane 2"
start_packinst
pi=$LAST_PID
box=$(wait_window "Notice")
screenshot "$box" packinst_notice.png
window_exists "$INSTALLER_TITLE" && fail "the dialog shows beside the notice"
keys "$box" Return
wait_exit "$pi"
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS after the notice"
for n in "Corvane Saga" "Corvane 1" "Corvane 3 Mutex" "Quillon 1 Installer"; do
  name_held "$n" && fail "\"$n\" is held after the installer ended"
done
exit 0
