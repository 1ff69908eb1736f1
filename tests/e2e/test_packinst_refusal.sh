# Without an installation record the installer refuses with its box and ends with 0 on OK; its
# dialog never shows.
. "$(dirname "$0")/lib.sh"

start_program packinst
pi=$LAST_PID
box=$(wait_window "Tessaline 2 Install Aborted")
window_exists "CVMS: Tessaline 2 Installer" && fail "the dialog shows beside the refusal"
screenshot "$box" packinst_refusal.png
keys "$box" Return
wait_exit "$pi"
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS after the refusal"
name_held "Quillon 1 Installer" && fail "the installer's name is still held"
exit 0
