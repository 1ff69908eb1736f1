# A user who switched to another program keeps the keyboard there while the installer copies:
# the installer's repaints, one per file, never take the focus from another X client.
. "$(dirname "$0")/packinst_lib.sh"

# The other program: the stand-in game under another name.
cp "$BIN/stub_game" "$E2E_TMP/other.exe"
(cd "$E2E_TMP" && exec ./other.exe) &
E2E_PIDS+=("$!")
other=$(wait_window other.exe)

start_packinst
pi=$LAST_PID
dialog=$(wait_window "$INSTALLER_TITLE")
window_geometry "$dialog"
sleep 0.5
xdotool windowfocus --sync "$other" 2>/dev/null || xdotool windowfocus "$other"
sleep 0.3
[ "$(xdotool getwindowfocus)" = "$other" ] || fail "the other program did not get the focus"

# A click on Install (a click gives no focus on a display without a window manager).
click "$dialog" "$(dlu_x 227)" "$(dlu_y 37)"
limit=$(deadline 30)
until [ -f "$GAME_CV2/gamedat/weapons.tbl" ] || ! before "$limit"; do sleep 0.2; done
[ -f "$GAME_CV2/gamedat/weapons.tbl" ] || fail "the install never reached weapons.tbl"
sleep 1
[ "$(xdotool getwindowfocus)" = "$other" ] ||
  fail "the focus moved to window $(xdotool getwindowfocus) during the install"

# Within the installer the focus still follows: back on the dialog, the keyboard works.
keys "$dialog" Escape
wait_exit "$pi"
[ "$STATUS" -eq 0 ] || fail "Escape: exit status $STATUS"
exit 0
