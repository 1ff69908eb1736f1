# Each step of an install is on screen at once, while the copies go on: the installer stopped in
# the middle of a large copy shows the bar partly filled and the file line written, as its steps
# left them (no later paint of the whole dialog has drawn them).
. "$(dirname "$0")/packinst_lib.sh"

# STARMAP.DAT comes after SHIP12.SPR, four fifths down the list; it is large, so that the stop
# falls inside its copy.
big="$ADDON_DIR/STARMAP.DAT"
chmod u+w "$big"
truncate -s 512M "$big"
chmod 0444 "$big"

start_packinst
pi=$LAST_PID
dialog=$(wait_window "$INSTALLER_TITLE")
window_geometry "$dialog"
sleep 0.3
keys "$dialog" Return
limit=$(deadline 30)
until [ -e "$GAME_CV2/gamedat/SHIP12.SPR" ] || ! before "$limit"; do sleep 0.01; done
[ -e "$GAME_CV2/gamedat/SHIP12.SPR" ] || fail "the install never reached SHIP12.SPR"
kill -STOP "$pi"
[ -e "$GAME_CV2/gamedat/STARMAP.DAT" ] && { kill -CONT "$pi"; fail "the large copy ended before the stop"; }
screenshot "$dialog" packinst_progress.png
bar=$(region_spread "$dialog" $(( $(dlu_x 170) + 3 )) $(( $(dlu_y 160) + 3 )) $(( $(dlu_x 115) - 6 )) $(( $(dlu_y 15) - 6 )))
line=$(region_spread "$dialog" "$(dlu_x 170)" "$(dlu_y 149)" "$(dlu_x 115)" "$(dlu_y 8)")
kill -CONT "$pi"
awk -v s="$bar" 'BEGIN { exit !(s > 0) }' || fail "the bar shows no step of the install (spread $bar)"
awk -v s="$line" 'BEGIN { exit !(s > 0) }' || fail "the file line shows no file (spread $line)"

wait_installed "$GAME_CV2/gamedat/weapons.tbl"
click "$dialog" "$(dlu_x 269)" "$(dlu_y 192)"
wait_exit "$pi"
[ "$STATUS" -eq 0 ] || fail "Quit: exit status $STATUS"
exit 0
