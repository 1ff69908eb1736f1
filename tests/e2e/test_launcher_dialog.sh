# The game dialog: caption, centred on the desktop, greyed buttons when the programs are missing,
# Escape ends the launcher with 0 and leaves none of its names held.
. "$(dirname "$0")/lib.sh"

start_launchpad
lp=$LAST_PID
dialog=$(wait_window "Corvane 2 Series")
note "dialog window $dialog"

# Centred by the launcher's rule: sizes one more than measured, offsets halved.
window_geometry "$dialog"
screen_size
[ "$X" -eq $(( (SCREEN_W + 1 - W) >> 1 )) ] || fail "dialog x $X is not centred (width $W of $SCREEN_W)"
[ "$Y" -eq $(( (SCREEN_H + 1 - H) >> 1 )) ] || fail "dialog y $Y is not centred (height $H of $SCREEN_H)"
screenshot "$dialog" launcher_dialog_no_games.png

# The launcher's own name is held while the dialog shows; the probed names are not.
name_held "Corvane CV1 Launcher" || fail "the launcher does not hold its own name"
for n in "Corvane Saga" "Corvane 1" "Corvane 2" "Corvane 3 Mutex"; do
  name_held "$n" && fail "the launcher holds the probed name \"$n\""
done

# With no programs beside it, the three game buttons do nothing when clicked.
TW=186 TH=93
for y in 16 36 57; do
  click "$dialog" "$(dlu_x 93)" "$(dlu_y $y)"
done
sleep 0.5
window_mapped "$dialog" || fail "a greyed button ended the dialog"
running "$lp" || fail "a greyed button ended the launcher"

keys "$dialog" Escape
wait_exit "$lp"
[ "$STATUS" -eq 0 ] || fail "Escape: exit status $STATUS"

# The close box ends the launcher the same way.
start_launchpad
lp=$LAST_PID
close_window "$(wait_window "Corvane 2 Series")"
wait_exit "$lp"
[ "$STATUS" -eq 0 ] || fail "close box: exit status $STATUS"
for n in "Corvane CV1 Launcher" "Corvane Saga" "Corvane 1" "Corvane 2" "Corvane 3 Mutex"; do
  name_held "$n" && fail "\"$n\" is still held after the launcher ended"
done

# Without a display the dialog cannot be shown: the launcher ends instead of trying again.
(cd "$GAME_DIR" && DISPLAY= timeout "$(slowed 30)" "$BIN/launchpad")
status=$?
[ "$status" -eq 0 ] || fail "without a display: status $status"
exit 0
