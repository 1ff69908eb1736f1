# A scale too large for the screen: CORVANE_SCALE=1e9 on a 1024x768 screen gives the largest scale
# at which the windows fit it, with one warning naming what was asked for and what is used; the
# game dialog and the Stream Player lie wholly on the screen. Sources of the scale that are no
# number (a 100 kB setting, an Xft.dpi of words) are reported once each, in a line apiece.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/scale_lib.sh"
. "$(dirname "$0")/player_lib.sh"

# Fails unless the window lies wholly on the screen.
expect_on_screen() {
  window_geometry "$1"
  screen_size
  [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + W)) -le "$SCREEN_W" ] && [ $((Y + H)) -le "$SCREEN_H" ] ||
    fail "$2: ${W}x$H at $X,$Y is not within the ${SCREEN_W}x$SCREEN_H screen"
  note "$2: ${W}x$H at $X,$Y"
}

export CORVANE_SCALE=1e9
start_launchpad 2>"$E2E_TMP/stderr"
lp=$LAST_PID
dialog=$(wait_window "Corvane 2 Series")
sleep 0.3
expect_on_screen "$dialog" "the game dialog"
open_player
sleep 0.3
expect_on_screen "$PLAYER" "the Stream Player"
keys "$PLAYER" alt+x
wait_window_gone "$PLAYER"
keys "$(wait_window "Corvane 2 Series")" Escape
wait_exit "$lp"
warning=$(grep "scale" "$E2E_TMP/stderr")
[ "$(echo "$warning" | wc -l)" -eq 1 ] || fail "not one warning about the scale: $warning"
echo "$warning" | grep -q "CORVANE_SCALE 1e9 asks for a scale of 1e+09; 1.6 is used" ||
  fail "the warning does not name the scale asked for and the one used: $warning"

export CORVANE_SCALE; CORVANE_SCALE=$(head -c 100000 /dev/zero | tr '\0' 7)x
set_xft_dpi wide
start_launchpad 2>"$E2E_TMP/stderr"
keys "$(wait_window "Corvane 2 Series")" Escape
wait_exit "$LAST_PID"
[ "$(grep -c '^CORVANE_SCALE: "7*…" is not a positive number' "$E2E_TMP/stderr")" -eq 1 ] ||
  fail "the 100 kB setting was not reported once, cut: $(head -c 300 "$E2E_TMP/stderr")"
[ "$(grep -c '^Xft.dpi: "wide" is not a positive number' "$E2E_TMP/stderr")" -eq 1 ] ||
  fail "the unusable Xft.dpi was not reported once: $(head -c 300 "$E2E_TMP/stderr")"
longest=$(awk '{ if (length($0) > n) n = length($0) } END { print n + 0 }' "$E2E_TMP/stderr")
[ "$longest" -le 300 ] || fail "a message of $longest characters"
exit 0
