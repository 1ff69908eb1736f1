# The Stream Player with its disc taken out mid-track (the faulty FUSE mirror fails every read):
# what it could not read plays as silence, never as audio it played before; the window shows that
# the track cannot be read in place of its name; the keys and the rotation go on; once the disc is
# back the music plays again.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/strtool_lib.sh"
. "$(dirname "$0")/fault_lib.sh"

mkdir -p "$E2E_TMP/music" "$E2E_TMP/src"
make_music "$E2E_TMP/music" || fail "strtool build failed"
cp "$E2E_TMP/music/music.str" "$E2E_TMP/src/hangar.str"
RULES="$E2E_TMP/rules"
mirror_start "$E2E_TMP/src" "$E2E_TMP/disc" "$RULES"
ln -s "$E2E_TMP/disc" "$GAME_DIR/streams"
CAPTURE="$E2E_TMP/capture.raw"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$CAPTURE" CORVANE_DEBUG_LOG="$E2E_TMP/debug.log"

capture_size() { stat -c %s "$CAPTURE" 2>/dev/null || echo 0; }
# Bytes of the capture from FROM to TO that are not zero.
loud_bytes() { tail -c +$(($1 + 1)) "$CAPTURE" | head -c $(($2 - $1)) | tr -d '\0' | wc -c; }
# Waits SECONDS for the capture to grow by a second of sound (88200 bytes); prints its size.
captured_after() {
  local start; start=$(capture_size)
  local limit; limit=$(deadline "$1")
  while before "$limit"; do
    [ "$(capture_size)" -ge $((start + 88200)) ] && { capture_size; return 0; }
    sleep 0.2
  done
  return 1
}
name_band() { convert "$E2E_ARTIFACTS/$1" -crop 320x20+0+20 +repage "$E2E_ARTIFACTS/$2"; }

start_launchpad
lp=$LAST_PID
dialog=$(wait_window "Corvane 2 Series")
click "$dialog" 5 5 shift ctrl
PLAYER=$(wait_window "Corvane 2 Series Launcher")

# The music plays: none of its frames is silent.
from=$(captured_after 30) || fail "the capture never grew"
to=$(captured_after 20) || fail "the capture stopped growing"
[ "$(loud_bytes "$from" "$to")" -gt $(((to - from) / 2)) ] || fail "no music before the disc was taken out"
screenshot "$PLAYER" disc_in.png
name_band disc_in.png disc_in_name.png

# The disc is taken out. After the ring (1.5 s) and the device's buffers have played out (3 s of
# sound, however long a busy machine takes to play them), every byte is silence: nothing played
# before comes again.
echo all >"$RULES"
limit=$(deadline 30)
until grep -q "cannot be read at byte" "$CORVANE_DEBUG_LOG" 2>/dev/null; do
  before "$limit" || fail "the engine's warning never came with the disc taken out"
  sleep 0.2
done
note "engine: $(grep -m1 'cannot be read at byte' "$CORVANE_DEBUG_LOG")"
captured_after 20 >/dev/null && captured_after 20 >/dev/null && captured_after 20 >/dev/null ||
  fail "the capture stopped growing"
from=$(capture_size)
to=$(captured_after 20) && to=$(captured_after 20) && to=$(captured_after 20) || fail "the capture stopped growing"
loud=$(loud_bytes "$from" "$to")
[ "$loud" -eq 0 ] || fail "with the disc out, $loud of $((to - from)) bytes were not silence (earlier audio replayed?)"
note "$((to - from)) bytes of silence with the disc out"

screenshot "$PLAYER" disc_out.png
name_band disc_out.png disc_out_name.png
differing=$(compare -metric AE "$E2E_ARTIFACTS/disc_in_name.png" "$E2E_ARTIFACTS/disc_out_name.png" null: 2>&1)
[ "$differing" != 0 ] || fail "the name line did not change with the disc out"

# The keys and the rotation go on: Alt+K moves to the next track, whose line is drawn anew.
convert "$E2E_ARTIFACTS/disc_out.png" -crop 320x20+0+0 +repage "$E2E_ARTIFACTS/track_before.png"
keys "$PLAYER" alt+k
limit=$(deadline 20)
while :; do
  sleep 0.3
  screenshot "$PLAYER" disc_out_next.png >/dev/null
  convert "$E2E_ARTIFACTS/disc_out_next.png" -crop 320x20+0+0 +repage "$E2E_ARTIFACTS/track_after.png"
  differing=$(compare -metric AE "$E2E_ARTIFACTS/track_before.png" "$E2E_ARTIFACTS/track_after.png" null: 2>&1)
  [ "$differing" != 0 ] && break
  before "$limit" || fail "Alt+K never moved to the next track with the disc out"
done

# The disc is back: the music plays again.
: >"$RULES"
limit=$(deadline 30)
while :; do
  from=$(capture_size)
  to=$(captured_after 20) || fail "the capture stopped growing"
  [ "$(loud_bytes "$from" "$to")" -gt 0 ] && break
  before "$limit" || fail "the music never came back with the disc"
done

keys "$PLAYER" alt+x
wait_window_gone "$PLAYER"
dialog=$(wait_window "Corvane 2 Series")
keys "$dialog" Escape
wait_exit "$lp"
[ "$STATUS" -eq 0 ] || fail "launcher exit status $STATUS"
exit 0
