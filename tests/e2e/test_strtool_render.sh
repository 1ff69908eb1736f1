# test_strtool_render.sh -- strtool render in virtual time: 60 s of music exactly as the rules
# choose it and as the engine must mix it, the same bytes on every run; changes at stated times;
# music that ends by its end marker; the demo's music against the model of its queued segments;
# refusals that leave the output as it was
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/strtool_lib.sh"

make_music "$E2E_TMP" || fail "strtool build failed"
cd "$E2E_TMP"

# queued FILE: the segments that a --trace output queued, as one line.
queued() { grep '^segment' "$1" | awk '{ printf "%s ", $2 }'; }

# 60 s: branch 5 at segment 1 leads to the last segment, then plain succession; segment 3's level
# rule (level 25: key 10 is nearer than 60) leads back to 0.
"$BIN/strtool" render music.str out.wav --seconds 60 --at 0:branch=5 --trace >trace.txt 2>err.txt ||
  fail "render failed: $(cat err.txt)"
[ "$(soxi -s out.wav)" -eq $((60 * 22050)) ] || fail "60 s should be $((60 * 22050)) frames, not $(soxi -s out.wav)"
[ "$(soxi -r out.wav)" = 22050 ] && [ "$(soxi -c out.wav)" = 2 ] && [ "$(soxi -b out.wav)" = 16 ] ||
  fail "not 22050 Hz 16-bit stereo: $(soxi out.wav)"
[ "$(queued trace.txt | cut -d' ' -f1-11)" = "0 1 4 0 1 2 3 0 1 2 3" ] || fail "segments queued: $(queued trace.txt)"
wav_raw out.wav out.raw
check_capture out.raw . 59.8 $(queued trace.txt) || fail "the render is not the music"

"$BIN/strtool" render music.str again.wav --seconds 60 --at 0:branch=5 2>/dev/null || fail "second render failed"
cmp -s out.wav again.wav || fail "two renders of the same music differ"

# At 3 s the level goes to 60: from the next choice on, segment 3 leads to 2.
"$BIN/strtool" render music.str level.wav --seconds 10 --at 3:level=60 --trace >trace.txt 2>/dev/null ||
  fail "render with a level change failed"
order=$(queued trace.txt)
case "$order" in
  "0 1 2 3 0 1 2 3 "*"3 2 3 2 3 "*) note "queued: $order" ;;
  *) fail "the level change did not steer the music: $order" ;;
esac
wav_raw level.wav level.raw
check_capture level.raw . 9.8 $order || fail "the render with a level change is not the music"

# Music that ends: segments 0 and 1 (0.9 s), whose end marker stops it, then silence. The thread
# waits out the queued audio by the clock, while the mixer takes the ring a chunk (67 ms) at a
# time: the last few milliseconds of the ring may be stopped before they are mixed.
sed 's/"branches": \[\[5, 4\]\]/"branches": [["end", 0]]/' music.json >ends.json
"$BIN/strtool" build ends.json ends.str >/dev/null || fail "strtool build of the ending music failed"
"$BIN/strtool" render ends.str ends.wav 2>err.txt || fail "render of the ending music failed: $(cat err.txt)"
wav_raw ends.wav ends.raw
check_capture ends.raw . 0.8 0 1 || fail "the ending music is not segments 0 and 1, then silence"

# The demo's three files, steered by branches and a level: from the priming's end on, the render
# is the queued segments as the mixer scales them.
STREAMS="$BUILD_DIR/demo/launcher/streams"
for name in hangar aftermath engage; do
  [ -f "$STREAMS/$name.str" ] || fail "no demo music in $STREAMS (the demo target builds it)"
  "$BIN/strtool" render "$STREAMS/$name.str" demo.wav --seconds 60 --at 5:branch=4 --at 20:level=50 \
    --at 40:branch=3 --trace >demo.trace 2>/dev/null || fail "render of $name.str failed"
  wav_raw demo.wav demo.raw
  check_render "$STREAMS/$name.str" demo.raw demo.trace 10 || fail "the render of $name.str is not its model"
done

# Refusals: a bad change, an output over the input, a file that is not a stream file.
for bad in "--at 3:tempo=5" "--at x:level=5" "--at 3:level=300" "--seconds -1"; do
  if "$BIN/strtool" render music.str bad.wav $bad 2>err.txt; then fail "render accepted $bad"; fi
  grep -q 'bad value' err.txt || fail "no reason given for $bad: $(cat err.txt)"
done
cp music.str keep.str
if "$BIN/strtool" render music.str music.str --seconds 1 2>err.txt; then fail "render wrote over its stream file"; fi
cmp -s music.str keep.str || fail "the stream file was changed"
echo "previous" >kept.wav
head -c 200 music.str >cut.str
if "$BIN/strtool" render cut.str kept.wav --seconds 1 2>err.txt; then fail "a damaged file was rendered"; fi
grep -q 'refused' err.txt || fail "no reason given for the damaged file: $(cat err.txt)"
[ "$(cat kept.wav)" = previous ] || fail "a failed render changed its output file"
[ -z "$(ls -A | grep '^\.kept\.wav\.')" ] || fail "a failed render left its temporary output"

# Whatever lies beside the output under a name of its own, a file or a link to one, stays as it was.
echo keep >o.wav.partial
echo victim >victim.txt
ln -s victim.txt link.wav.partial
for out in o.wav link.wav; do
  "$BIN/strtool" render music.str "$out" --seconds 1 2>err.txt || fail "render to $out failed: $(cat err.txt)"
  [ "$(soxi -s "$out")" -eq 22050 ] || fail "$out does not hold 1 s"
done
[ "$(cat o.wav.partial)" = keep ] || fail "render destroyed o.wav.partial"
[ "$(cat victim.txt)" = victim ] && [ -L link.wav.partial ] || fail "render wrote through a link beside its output"
