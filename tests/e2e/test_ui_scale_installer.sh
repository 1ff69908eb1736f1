# High-density screens, the installer: on a 2560x1600 screen with Xft.dpi 96, then 192 in the X
# resources, then CORVANE_SCALE=1.5 over 192, the installer's window opens at 1, 2 and 1.5 times
# its size, centred; its picture is enlarged smoothly (blends that the 256-colour picture does not
# hold); the install button and Quit are pressed at their scaled places, and the progress bar grows
# with the window.
# e2e-screen: 2560x1600
. "$(dirname "$0")/packinst_lib.sh"
. "$(dirname "$0")/scale_lib.sh"

# Height of the progress bar's fill (navy) in a rectangle X Y W H of a saved window picture.
fill_height() {
  convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -fuzz 10% -fill black -opaque 'rgb(0,0,128)' \
    -fill white +opaque black -negate -format '%@' info: | sed 's/^[0-9]*x\([0-9]*\)+.*/\1/'
}

# Runs the installer at one scale; sets INSTALLER_W INSTALLER_H BAR_H COLOURS.
measure_installer() {
  local mode=$1 scale=$2 pi dialog box file limit
  start_packinst
  pi=$LAST_PID
  dialog=$(wait_window "$INSTALLER_TITLE")
  sleep 0.5
  window_geometry "$dialog"
  expect_centred "the installer's window" "$scale"
  INSTALLER_W=$W INSTALLER_H=$H
  file="$E2E_ARTIFACTS/scale_${mode}_installer.png"
  screenshot "$dialog" "scale_${mode}_installer.png"
  COLOURS=$(colour_count "$file" "$(dlu_x 10)" "$(dlu_y 10)" $(( $(dlu_x 150) - $(dlu_x 10) )) \
    $(( $(dlu_y 195) - $(dlu_y 10) )))

  # A folder in the way of one data file holds the install, its progress bar on screen.
  mkdir "$GAME_CV2/gamedat/warp.pal"
  rm -f "$GAME_CV2/gamedat/weapons.tbl"  # the list's last file: there again when the install ends
  click "$dialog" "$(dlu_x 227)" "$(dlu_y 37)"  # the install button
  box=$(wait_window "copyFiles" 60)  # each file redraws the window: four times the pixels at 192 dpi
  file="$E2E_ARTIFACTS/scale_${mode}_installing.png"
  import -window "$dialog" "$file" 2>/dev/null || fail "cannot capture the installer"
  BAR_H=$(fill_height "$file" "$(dlu_x 170)" "$(dlu_y 160)" $(( $(dlu_x 115) )) $(( $(dlu_y 15) )))
  keys "$box" Return
  wait_window_gone "$box"
  limit=$(deadline 30)
  while [ ! -f "$GAME_CV2/gamedat/weapons.tbl" ]; do
    before "$limit" || fail "the install never ended"
    sleep 0.2
  done
  sleep 0.5
  rmdir "$GAME_CV2/gamedat/warp.pal"
  dialog=$(wait_window "$INSTALLER_TITLE")
  window_geometry "$dialog"
  click "$dialog" "$(dlu_x 269)" "$(dlu_y 192)"  # Quit
  wait_exit "$pi"
  [ "$STATUS" -eq 0 ] || fail "Quit: exit status $STATUS"
  note "scale $scale: window ${INSTALLER_W}x$INSTALLER_H, progress fill $BAR_H px high, $COLOURS colours in the picture"
}

set_xft_dpi 96
measure_installer 96 1
BASE_W=$INSTALLER_W BASE_H=$INSTALLER_H BASE_BAR=$BAR_H
[ "$COLOURS" -le 256 ] || fail "the picture at 96 dpi shows $COLOURS colours: it was not drawn as it is"

set_xft_dpi 192
measure_installer 192 2
expect_ratio "width" "$INSTALLER_W" "$BASE_W" 2
expect_ratio "height" "$INSTALLER_H" "$BASE_H" 2
expect_ratio "progress bar" "$BAR_H" "$BASE_BAR" 2 1
[ "$COLOURS" -gt 256 ] || fail "the picture at 192 dpi shows only $COLOURS colours: it was not smoothed"

export CORVANE_SCALE=1.5
measure_installer 150 1.5
expect_ratio "width" "$INSTALLER_W" "$BASE_W" 1.5
expect_ratio "height" "$INSTALLER_H" "$BASE_H" 1.5
expect_ratio "progress bar" "$BAR_H" "$BASE_BAR" 1.5 1
[ "$COLOURS" -gt 256 ] || fail "the picture at scale 1.5 shows only $COLOURS colours: it was not smoothed"
exit 0
