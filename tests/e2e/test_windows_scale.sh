# e2e-screen: 1600x1200
# The window scale of launchpad.exe under Wine follows the DPI Windows reports (the LogPixels
# setting), and CORVANE_SCALE above it: at 192 dpi, or at 96 with CORVANE_SCALE=2, the game
# dialog and the Stream Player are twice their size at 96, and at 96 the player's client area is
# its 320 x 110, which holds its five lines of credits.
. "$(dirname "$0")/windows_lib.sh"

DESKTOP='HKCU\Control Panel\Desktop'
set_log_pixels() {
  wine reg add "$DESKTOP" /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1 || fail "cannot set LogPixels"
  wineserver -w
}
# The build's prefix serves every test: it goes back to the 96 that wineboot wrote.
trap 'wine reg add "$DESKTOP" /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1; wineserver -k 2>/dev/null;
      wineserver -w 2>/dev/null; e2e_cleanup' EXIT

# Sets DIALOG_W DIALOG_H and PLAYER_W PLAYER_H (client areas) at the prefix's DPI. Without music
# the player shows its "HEY" box over its window, which stays until the box is answered.
measure() {
  start_exe launchpad.exe
  local lp=$LAST_PID
  local dialog player box
  dialog=$(wait_window "Corvane 2 Series" 60)
  window_geometry "$dialog"
  DIALOG_W=$W DIALOG_H=$H
  screenshot "$dialog" "windows_scale_dialog_$1.png"
  player_gesture "$dialog"
  player=$(wait_window "Corvane 2 Series Launcher")
  box=$(wait_window "HEY")
  window_geometry "$player"
  PLAYER_W=$W PLAYER_H=$H
  keys "$box" Return
  dialog=$(wait_window "Corvane 2 Series")
  keys "$dialog" Escape
  wait_exit "$lp"
  [ "$STATUS" -eq 0 ] || fail "launcher exit status $STATUS at $1 dpi"
  wineserver -w
}

set_log_pixels 96
measure 96
[ "$PLAYER_W" -eq 320 ] && [ "$PLAYER_H" -eq 110 ] || fail "the player's client area is $PLAYER_W x $PLAYER_H at 96 dpi"
dialog_w=$DIALOG_W dialog_h=$DIALOG_H

# Twice the layout of 96 dpi, not the dialog manager's own at 192 (its font's base units do not
# double: 1.86 times). The centring's extra pixel is added before the scale.
expect_twice() {
  [ "$PLAYER_W" -eq 640 ] && [ "$PLAYER_H" -eq 220 ] || fail "the player's client area is $PLAYER_W x $PLAYER_H at $1"
  local side small large
  for side in W H; do
    small=$([ $side = W ] && echo "$dialog_w" || echo "$dialog_h")
    large=$([ $side = W ] && echo "$DIALOG_W" || echo "$DIALOG_H")
    [ $((large - 2 * small)) -ge -2 ] && [ $((large - 2 * small)) -le 2 ] ||
      fail "the dialog's $side is $large at $1, $small at 96 dpi: not twice"
  done
  note "dialog ${dialog_w}x$dialog_h at 96 dpi, ${DIALOG_W}x$DIALOG_H at $1"
}

CORVANE_SCALE=2 measure 96-scale-2
expect_twice "96 dpi with CORVANE_SCALE=2"
set_log_pixels 192
measure 192
expect_twice "192 dpi"
exit 0
