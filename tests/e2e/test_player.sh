# The Stream Player: Shift+Ctrl+click on the dialog opens it; what the sound device receives is
# hangar.str's first segments as the engine must mix them; Alt+K moves to the next track; the
# status and credits pages are drawn; Alt+X returns to the dialog; a second opening starts the
# engine afresh on the page the first one was left on.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/player_lib.sh"

start_launchpad
lp=$LAST_PID
open_player
window_geometry "$PLAYER"
[ "$W" -eq 320 ] && [ "$H" -eq 110 ] || fail "player window is ${W}x$H, not 320x110"
[ "$X" -eq 0 ] && [ "$Y" -eq 0 ] || fail "player window at $X,$Y, not 0,0"
# The first track change stops and closes before anything is open: the engine's two warnings, in
# that order, are all it reports.
limit=$(deadline 20)
while before "$limit" && [ "$(grep -o 'Warning \[\|Fatal \[' "$CORVANE_DEBUG_LOG" 2>/dev/null | wc -l)" -lt 2 ]; do
  sleep 0.1
done
sleep 0.5
reports=$(grep -o '\(Warning\|Fatal\) \[[^]]*\]' "$CORVANE_DEBUG_LOG" | tr '\n' ';')
[ "$reports" = "Warning [Streamer/streamer - 295];Warning [Streamer/streamer - 251];" ] ||
  fail "unexpected engine reports on opening: $reports"

# The title track: segments 0 and 1 of hangar.str, as they were queued, without a gap.
expected_samples "$E2E_TMP/title.txt" "$STREAMS/hangar.str" 0 1
title_at=$(wait_capture "$E2E_TMP/title.txt" 0 30) ||
  fail "the capture does not hold hangar.str's segments 0 and 1 as mixed"
note "title track found at sample $title_at of the capture"

screenshot "$PLAYER" player_status.png
for y in 0 20 40 60; do
  band_has_text player_status.png $((y + 2)) 14 || fail "no status line drawn at y = $y"
done
band_has_text player_status.png 82 26 && fail "the status page draws below its four lines"

# Alt+K: the next row (Arcade Theme, cue 1) starts at once with its own first segments.
keys "$PLAYER" alt+k
first=$(cue_target "$STREAMS/hangar.str" 1)
[ -n "$first" ] || fail "hangar.str carries no branch key 1"
expected_samples "$E2E_TMP/next.txt" "$STREAMS/hangar.str" "$first" $((first + 1))
next_at=$(wait_capture "$E2E_TMP/next.txt" "$title_at" 30) ||
  fail "after Alt+K the capture does not hold the next track's first segments"
note "next track found at sample $next_at"

# Alt+A: the credits page, which the next opening shows again.
keys "$PLAYER" alt+a
limit=$(deadline 20)
until screenshot "$PLAYER" player_credits.png >/dev/null && band_has_text player_credits.png 82 14; do
  before "$limit" || fail "the credits page's fifth line never came"
  sleep 0.3
done

keys "$PLAYER" alt+x
wait_window_gone "$PLAYER"
wait_window "Corvane 2 Series" >/dev/null
running "$lp" || fail "leaving the player ended the launcher"

# Second opening: a new engine (the capture starts over with the title track), the credits page.
rm -f "$CAPTURE"
open_player
expected_samples "$E2E_TMP/title_start.txt" "$STREAMS/hangar.str" 0
wait_capture "$E2E_TMP/title_start.txt" 0 20 >/dev/null ||
  fail "the second opening does not play the title track"
screenshot "$PLAYER" player_reopened.png
differing=$(compare -metric AE "$E2E_ARTIFACTS/player_credits.png" \
              "$E2E_ARTIFACTS/player_reopened.png" null: 2>&1)
[ "$differing" = 0 ] || fail "the second opening does not show the credits page ($differing pixels differ)"

keys "$PLAYER" alt+a alt+x
wait_window_gone "$PLAYER"
dialog=$(wait_window "Corvane 2 Series")
keys "$dialog" Escape
wait_exit "$lp"
[ "$STATUS" -eq 0 ] || fail "launcher exit status $STATUS"
exit 0
