# The Stream Player's music from disc images, read directly: an .iso named in the drive table, then
# a MODE2 .bin/.cue given with --cd. No folder holds the music, and what the sound device receives
# is hangar.str's title track, sample for sample as the engine mixes it from the file itself.
# The drive table's image is replaced while the launcher runs: the next opening plays the new disc.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/player_lib.sh"

command -v xorriso >/dev/null || { echo "xorriso is not installed"; exit 77; }
rm "$GAME_DIR/streams"  # the discs are the only source of the music
mkdir -p "$E2E_TMP/tree/CV1/Streams"
cp "$STREAMS/hangar.str" "$E2E_TMP/tree/CV1/Streams/HANGAR.STR"
"$BIN/make_disc_image" iso "$E2E_TMP/tree" CORVANE1 "$E2E_TMP/disc.iso" || fail "xorriso could not make the image"
"$BIN/make_disc_image" bincue "$E2E_TMP/disc.iso" mode2 "$E2E_TMP/disc.bin" "$E2E_TMP/disc.cue" ||
  fail "could not make the .bin/.cue"
expected_samples "$E2E_TMP/title.txt" "$STREAMS/hangar.str" 0 1

# Plays the title track from whatever disc the launcher has, then leaves.
play_title_and_leave() {
  local lp=$1 expected=$2
  open_player
  wait_capture "$expected" 0 30 >/dev/null || fail "$3: the capture does not hold the title track as mixed"
  keys "$PLAYER" alt+x
  wait_window_gone "$PLAYER"
  rm -f "$CAPTURE"
}
leave_launcher() {
  keys "$(wait_window "Corvane 2 Series")" Escape
  wait_exit "$1"
  [ "$STATUS" -eq 0 ] || fail "launcher exit status $STATUS"
}

printf '[d]\ntype = cdrom\nimage = %s\n' "$E2E_TMP/disc.iso" >"$CORVANE_DRIVES"
start_launchpad
lp=$LAST_PID
play_title_and_leave "$lp" "$E2E_TMP/title.txt" "the .iso of the drive table"

# Another disc in its place, written beside it and renamed over it as a download would be.
cp "$STREAMS/aftermath.str" "$E2E_TMP/tree/CV1/Streams/HANGAR.STR"
"$BIN/make_disc_image" iso "$E2E_TMP/tree" CORVANE2 "$E2E_TMP/next.iso" || fail "xorriso could not make the image"
mv "$E2E_TMP/next.iso" "$E2E_TMP/disc.iso"
expected_samples "$E2E_TMP/next_title.txt" "$STREAMS/aftermath.str" 0
play_title_and_leave "$lp" "$E2E_TMP/next_title.txt" "the replaced .iso"
leave_launcher "$lp"

: >"$CORVANE_DRIVES"
start_program launchpad --cd "$E2E_TMP/disc.cue"
lp=$LAST_PID
play_title_and_leave "$lp" "$E2E_TMP/title.txt" "the .cue given with --cd"
leave_launcher "$lp"
exit 0
