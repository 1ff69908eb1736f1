# The Stream Player: Shift+Ctrl+click on the dialog opens it; what the sound device receives is
# hangar.str's first segments as the engine must mix them; Alt+K moves to the next track; the
# status and credits pages are drawn; Alt+X returns to the dialog; a second opening starts the
# engine afresh on the page the first one was left on.
. "$(dirname "$0")/lib.sh"

STREAMS="$BUILD_DIR/demo/launcher/streams"
[ -f "$STREAMS/hangar.str" ] || fail "no demo music in $STREAMS (the demo target builds it)"
ln -s "$STREAMS" "$GAME_DIR/streams"
CAPTURE="$E2E_TMP/capture.raw"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$CAPTURE" CORVANE_DEBUG_LOG="$E2E_TMP/debug.log"

# "start end" of a segment's audio in a stream file.
segment_range() {
  "$BIN/strtool" info --json "$1" | grep -oE '"audio_(start|end)": ?[0-9]+' | grep -oE '[0-9]+$' |
    sed -n "$(( $2 * 2 + 1 )),$(( $2 * 2 + 2 ))p" | tr '\n' ' '
}

# The target of the first branch record with key KEY: where the player's jump with that cue lands
# (the cues sit on segment 0, where the search begins after a stop).
cue_target() {
  "$BIN/strtool" info --json "$1" | tr -d ' \n' | sed 's/.*"branches":\[\([^]]*\)\].*/\1/' |
    grep -oE "\{\"key\":$2,\"target\":[0-9]+\}" | head -n1 | grep -oE '[0-9]+\}' | tr -d '}'
}

# Writes to OUT the samples that segments INDEX... of FILE become in the output at full volume:
# each 16-bit sample times the gain 32767, divided by 65536 and rounded towards minus infinity.
expected_samples() {
  local out=$1 file=$2 index start end; shift 2
  for index in "$@"; do
    read -r start end < <(segment_range "$file" "$index")
    [ -n "$end" ] || fail "no segment $index in $file"
    tail -c +$(( start + 1 )) "$file" | head -c $(( end - start ))
  done | od -An -v -td2 -w2 |
    awk '{ v = $1 * 32767; q = int(v / 65536); if (v < 0 && q * 65536 != v) q--; print q }' >"$out"
}

# Prints the first sample offset, at or after FROM, where the capture holds the samples of
# EXPECTED one after the other (whole frames only); fails when it does not.
capture_offset() {
  od -An -v -td2 -w2 "$CAPTURE" | awk -v want="$1" -v from="${2:-0}" '
    BEGIN { n = 0; while ((getline line < want) > 0) w[n++] = line + 0 }
    { c[m++] = $1 + 0 }
    END {
      for (i = from - from % 2; i + n <= m; i += 2) {
        if (c[i] != w[0] || c[i + 1] != w[1]) continue
        for (k = 2; k < n && c[i + k] == w[k]; k++) {}
        if (k == n) { print i; exit 0 }
      }
      exit 1
    }'
}

# Waits up to SECONDS for the capture to hold EXPECTED at or after FROM; prints the offset. The
# tracks loop, so a stretch spoilt by a starved sound device on a busy machine comes round again.
wait_capture() {
  local expected=$1 from=$2 limit; limit=$(deadline "$3")
  while before "$limit"; do
    capture_offset "$expected" "$from" && return 0
    sleep 1
  done
  return 1
}

# True when the band of rows Y..Y+H-1 of a screenshot holds some dark (text) pixels.
band_has_text() {
  local mean
  mean=$(convert "$E2E_ARTIFACTS/$1" -crop "320x$3+0+$2" +repage -colorspace gray \
           -threshold 40% -format '%[fx:mean]' info:)
  awk -v m="$mean" 'BEGIN { exit !(m < 1) }'
}

open_player() {
  local dialog
  dialog=$(wait_window "Corvane 2 Series")
  click "$dialog" 5 5 shift ctrl
  PLAYER=$(wait_window "Corvane 2 Series Launcher" 5)
  window_mapped "$dialog" && fail "the dialog still shows beside the player"
  return 0
}

start_launchpad
lp=$LAST_PID
open_player
window_geometry "$PLAYER"
[ "$W" -eq 320 ] && [ "$H" -eq 110 ] || fail "player window is ${W}x$H, not 320x110"
[ "$X" -eq 0 ] && [ "$Y" -eq 0 ] || fail "player window at $X,$Y, not 0,0"
# The first track change stops and closes before anything is open: the engine's two warnings, in
# that order, are all it reports.
limit=$(deadline 5)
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
sleep 0.5
screenshot "$PLAYER" player_credits.png
band_has_text player_credits.png 82 14 || fail "the credits page shows no fifth line"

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
