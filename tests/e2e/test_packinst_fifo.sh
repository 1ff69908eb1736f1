# A FIFO among the add-on's files fails its copy at once, as a missing file does: its box, then
# the attribute box for the destination that was never made; the rest of the list is copied and
# the installer answers Quit.
. "$(dirname "$0")/packinst_lib.sh"

chmod u+w "$ADDON_DIR"
rm -f "$ADDON_DIR/tempglob.000"
mkfifo "$ADDON_DIR/tempglob.000"
start_packinst
pi=$LAST_PID
dialog=$(wait_window "$INSTALLER_TITLE")
window_geometry "$dialog"
keys "$dialog" Return
box=$(wait_window "copyFiles")
keys "$box" Return
wait_window_gone "$box"
box=$(wait_window "File not found to _chmod")
keys "$box" Return
wait_window_gone "$box"
wait_installed "$GAME_CV2/gamedat/weapons.tbl"
sleep 0.5
window_exists "copyFiles" && fail "more than one copy failed"
[ -e "$GAME_CV2/gamedat/tempglob.000" ] && fail "the FIFO's destination was made"
click "$dialog" "$(dlu_x 269)" "$(dlu_y 192)"
wait_exit "$pi"
[ "$STATUS" -eq 0 ] || fail "Quit: exit status $STATUS"
exit 0
