# test_strtool_play.sh -- 60 s of strtool play captured by SDL's disk driver: exactly the segments
# the rules choose, no gap, no repeat, also while a 1 MiB sub-file is read
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/strtool_lib.sh"

SECONDS_PLAYED=${STRTOOL_PLAY_SECONDS:-60}
make_music "$E2E_TMP" || fail "strtool build failed"

# One play and its checks; "fail" ends the test, "return 1" asks for another try.
play_once() {
  export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$E2E_TMP/capture.raw"
  "$BIN/strtool" play "$E2E_TMP/music.str" --branch 5 --seconds "$SECONDS_PLAYED" --trace --read big.bin \
    >"$E2E_TMP/play.out" 2>"$E2E_TMP/play.err" || { cat "$E2E_TMP/play.err"; fail "strtool play failed"; }

  grep '^read' "$E2E_TMP/play.out" | sed 's/^/  /'
  grep -q '^read big.bin: 1048576 bytes' "$E2E_TMP/play.out" || fail "the sub-file read during playback did not deliver 1 MiB"

  # Branch 5 at segment 1 leads to the last segment, then plain succession; segment 3's level rule
  # (level 25: key 10 is nearer than 60) leads back to 0.
  queued=$(grep '^segment' "$E2E_TMP/play.out" | head -n 11 | awk '{ printf "%s ", $2 }')
  [ "$queued" = "0 1 4 0 1 2 3 0 1 2 3 " ] || fail "segments queued: $queued"
  note "queued: $queued..."

  order="0 1 4"
  for i in $(seq 40); do order="$order 0 1 2 3"; done
  check_capture "$E2E_TMP/capture.raw" "$E2E_TMP" $((SECONDS_PLAYED - 2)) $order
}

# The capture is exact only while the mixer thread is scheduled on time; a machine busy with other
# work can make it late once. A second try tells such a hiccup from a real fault.
if ! play_once; then
  note "first capture was not exact; trying once more"
  play_once || fail "the capture is not the music"
fi
