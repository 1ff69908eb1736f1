# A second installer ends silently while the first runs; a held "Corvane Launcher" gives the
# "Notice" box; the name of a running launchpad does not stop the installer.
. "$(dirname "$0")/packinst_lib.sh"

hold_name "Corvane CV1 Launcher"
start_packinst
first=$LAST_PID
dialog=$(wait_window "$INSTALLER_TITLE")
name_held "Quillon 1 Installer" || fail "the installer does not hold its own name"

start_packinst
second=$LAST_PID
wait_exit "$second"
[ "$STATUS" -eq 0 ] || fail "the second installer ended with $STATUS"
[ "$(xdotool search --onlyvisible --name '.' | wc -l)" -eq 1 ] || fail "the second installer showed a window"
keys "$dialog" Escape
wait_exit "$first"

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
