# High-density screens, the launcher: on a 2560x1600 screen with Xft.dpi 96, then 192 in the X
# resources, then CORVANE_SCALE=1.5 over 192, the game dialog, the Stream Player and the "HEY" box
# open at 1, 2 and 1.5 times their size, the dialog and the box centred, with text that many times
# taller; a click at a control's scaled place presses it, and Shift+Ctrl on the dialog's surface
# still opens the player.
# e2e-screen: 2560x1600
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/scale_lib.sh"
TW=186 TH=93
STREAMS="$BUILD_DIR/demo/launcher/streams"
[ -f "$STREAMS/hangar.str" ] || fail "no demo music in $STREAMS (the demo target builds it)"

# Runs the launcher twice at one scale (with music, then without); sets the sizes and text
# heights it measured: DIALOG_W DIALOG_H CANCEL_TEXT PLAYER_W PLAYER_H LINE_TEXT BLOCK_TEXT
# BOX_W BOX_H BOX_TEXT.
measure_launcher() {
  local mode=$1 scale=$2 lp dialog player box file limit
  ln -sfn "$STREAMS" "$GAME_DIR/streams"
  start_launchpad
  lp=$LAST_PID
  dialog=$(wait_window "Corvane 2 Series")
  sleep 0.3
  window_geometry "$dialog"
  expect_centred "the game dialog" "$scale"
  DIALOG_W=$W DIALOG_H=$H
  screenshot "$dialog" "scale_${mode}_dialog.png"
  # "Cancel", inside the button's bevel and focus mark.
  CANCEL_TEXT=$(text_height "$E2E_ARTIFACTS/scale_${mode}_dialog.png" "$(dlu_x 74)" "$(dlu_y 72)" \
    $(( $(dlu_x 108) - $(dlu_x 74) )) $(( $(dlu_y 80) - $(dlu_y 72) )))

  click "$dialog" "$(dlu_x 150)" "$(dlu_y 76)" shift ctrl  # the surface right of "Cancel"
  player=$(wait_window "Corvane 2 Series Launcher")
  window_geometry "$player"
  PLAYER_W=$W PLAYER_H=$H
  file="$E2E_ARTIFACTS/scale_${mode}_player.png"
  LINE_TEXT=0
  limit=$(deadline 20)
  while before "$limit" && [ "$LINE_TEXT" -eq 0 ]; do  # the status page comes with the first passes
    sleep 0.3
    import -window "$player" "$file" 2>/dev/null
    LINE_TEXT=$(text_height "$file" 0 0 "$W" $(( H * 20 / 110 )))  # the first line: "Track: 01"
  done
  BLOCK_TEXT=$(text_height "$file" 0 0 "$W" "$H")  # the four lines, from the first's top to the last's foot
  keys "$player" alt+x
  dialog=$(wait_window "Corvane 2 Series")
  window_geometry "$dialog"
  click "$dialog" "$(dlu_x 91)" "$(dlu_y 76)"  # "Cancel"
  wait_exit "$lp"
  [ "$STATUS" -eq 0 ] || fail "launcher exit status $STATUS after Cancel"

  # Without music the player says so in its "HEY" box, centred on the screen.
  rm "$GAME_DIR/streams"
  start_launchpad
  lp=$LAST_PID
  dialog=$(wait_window "Corvane 2 Series")
  window_geometry "$dialog"
  click "$dialog" "$(dlu_x 150)" "$(dlu_y 76)" shift ctrl
  box=$(wait_window "HEY")
  sleep 0.3
  window_geometry "$box"
  expect_centred "the HEY box" "$scale"
  BOX_W=$W BOX_H=$H
  screenshot "$box" "scale_${mode}_hey.png"
  # The message: right of the icon, above the button.
  BOX_TEXT=$(text_height "$E2E_ARTIFACTS/scale_${mode}_hey.png" \
    $(awk -v w="$W" -v h="$H" -v s="$scale" 'BEGIN { printf "%d 0 %d %d", 50 * s, w - 56 * s, h - 40 * s }'))
  keys "$box" Return
  dialog=$(wait_window "Corvane 2 Series")
  keys "$dialog" Escape
  wait_exit "$lp"
  [ "$STATUS" -eq 0 ] || fail "launcher exit status $STATUS after Escape"
  note "scale $scale: dialog ${DIALOG_W}x$DIALOG_H, player ${PLAYER_W}x$PLAYER_H, box ${BOX_W}x$BOX_H;" \
    "text $CANCEL_TEXT, $LINE_TEXT, $BLOCK_TEXT, $BOX_TEXT px"
}

# Compares the measures of a scale with those at 96 dpi.
expect_scaled() {
  local ratio=$1 name
  for name in DIALOG_W DIALOG_H PLAYER_W PLAYER_H BOX_W BOX_H; do
    expect_ratio "$name" "${!name}" "$(eval echo "\$BASE_$name")" "$ratio"
  done
  for name in CANCEL_TEXT LINE_TEXT BLOCK_TEXT BOX_TEXT; do
    expect_ratio "$name" "${!name}" "$(eval echo "\$BASE_$name")" "$ratio" 1
  done
}

set_xft_dpi 96
measure_launcher 96 1
[ "$DIALOG_W" -eq 326 ] && [ "$DIALOG_H" -eq 163 ] || fail "the dialog at 96 dpi is ${DIALOG_W}x$DIALOG_H, not 326x163"
[ "$PLAYER_W" -eq 320 ] && [ "$PLAYER_H" -eq 110 ] || fail "the player at 96 dpi is ${PLAYER_W}x$PLAYER_H, not 320x110"
for name in DIALOG_W DIALOG_H PLAYER_W PLAYER_H BOX_W BOX_H CANCEL_TEXT LINE_TEXT BLOCK_TEXT BOX_TEXT; do
  eval "BASE_$name=\$$name"
done

set_xft_dpi 192
measure_launcher 192 2
expect_scaled 2

# The setting wins over the desktop's resource.
export CORVANE_SCALE=1.5
measure_launcher 150 1.5
expect_scaled 1.5

# A setting that is no number is reported and passed over: the resource's 192 dpi hold.
export CORVANE_SCALE=wide
start_launchpad 2>"$E2E_TMP/stderr"
dialog=$(wait_window "Corvane 2 Series")
window_geometry "$dialog"
expect_ratio "DIALOG_W" "$W" "$BASE_DIALOG_W" 2
grep -q 'CORVANE_SCALE: "wide" is not a positive number' "$E2E_TMP/stderr" || fail "the unreadable setting was not reported"
keys "$dialog" Escape
wait_exit "$LAST_PID"
exit 0
