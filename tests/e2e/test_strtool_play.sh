# test_strtool_play.sh -- strtool play in real time through SDL's disk driver: the segments the
# rules choose, a 1 MiB sub-file read while the music plays, and the same bytes that strtool render
# gives in virtual time (the exact 60 s checks run on render: test_strtool_render.sh)
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/strtool_lib.sh"

make_music "$E2E_TMP" || fail "strtool build failed"
cd "$E2E_TMP"

SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$E2E_TMP/capture.raw" \
  "$BIN/strtool" play music.str --branch 5 --seconds 4 --trace --read big.bin >play.out 2>play.err ||
  fail "strtool play failed: $(cat play.err)"

grep '^read' play.out | sed 's/^/  /'
grep -q '^read big.bin: 1048576 bytes' play.out || fail "the sub-file read during playback did not deliver 1 MiB"

# Branch 5 at segment 1 leads to the last segment, then plain succession.
queued=$(grep '^segment' play.out | head -n 7 | awk '{ printf "%s ", $2 }')
[ "$queued" = "0 1 4 0 1 2 3 " ] || fail "segments queued: $queued"

"$BIN/strtool" render music.str render.wav --seconds 4 --at 0:branch=5 2>/dev/null || fail "strtool render failed"
wav_raw render.wav render.raw
same_music capture.raw render.raw 3 || fail "the real-time capture is not what render gives"
