# test_strtool_read_errors.sh -- strtool over a disc whose reads fail (the faulty FUSE mirror):
# render, play and check report a read error as failure, naming the file and the byte offset,
# and render leaves no output; play --read says when a sub-file cannot be read; a header that
# cannot be read refuses the file; a disc taken out fails the same way; none of it changes the input.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/strtool_lib.sh"
. "$(dirname "$0")/fault_lib.sh"

mkdir -p "$E2E_TMP/src" "$E2E_TMP/out"
make_music "$E2E_TMP/src" || fail "strtool build failed"
cd "$E2E_TMP"
RULES="$E2E_TMP/rules"
mirror_start "$E2E_TMP/src" "$E2E_TMP/disc" "$RULES"
DISC="$E2E_TMP/disc/music.str"
sum_before=$(md5sum <src/music.str)
export SDL_AUDIODRIVER=dummy

# start of segment K's audio, from the tool's own listing.
audio_start() { "$BIN/strtool" info src/music.str | awk -v k="$1" '$1 == k && $2 == "audio" { split($3, r, "\\.\\."); print r[1] }'; }

# expect_failure WHAT BYTE COMMAND...: exit 1, one line naming the file and the byte.
expect_failure() {
  local what=$1 byte=$2; shift 2
  "$@" >stdout.txt 2>stderr.txt
  local status=$?
  [ "$status" -eq 1 ] || fail "$what: exit status $status, not 1 ($(tail -n2 stderr.txt))"
  cat stdout.txt stderr.txt | grep -q "$DISC:\? cannot be read at byte $byte" ||
    fail "$what: no message naming $DISC and byte $byte: $(grep -v '^Warning\|^Stream file\|^$' stderr.txt | tail -n3)"
  note "$what: $(cat stdout.txt stderr.txt | grep "cannot be read at byte" | grep -v '^Stream file' | tail -n1)"
}

# A sound disc: render works through the mirror as from the source.
"$BIN/strtool" render "$DISC" out/ok.wav --seconds 4 2>stderr.txt || fail "render over a sound disc failed: $(cat stderr.txt)"
"$BIN/strtool" render src/music.str out/direct.wav --seconds 4 2>/dev/null || fail "render of the source failed"
cmp -s out/ok.wav out/direct.wav || fail "the mirror's render differs from the source's"
rm out/direct.wav

# A scratch inside segment 2's audio (heard from 0.9 s on).
seg2=$(audio_start 2)
[ -n "$seg2" ] || fail "no segment 2 in the listing"
bad=$((seg2 + 10000))
echo "music.str $bad $((bad + 4000))" >"$RULES"
echo "keep" >out/keep.wav
expect_failure "render over a scratch" "$bad" "$BIN/strtool" render "$DISC" out/new.wav --seconds 10
expect_failure "render over an older output" "$bad" "$BIN/strtool" render "$DISC" out/keep.wav --seconds 10
[ "$(ls out)" = "$(printf 'keep.wav\nok.wav')" ] || fail "render left files behind: $(ls -A out | tr '\n' ' ')"
[ "$(cat out/keep.wav)" = keep ] || fail "a failed render changed the older output"
grep -q "Stream file .*music.str cannot be read at byte $bad" stderr.txt || fail "no engine warning for the segment"
expect_failure "play over a scratch" "$bad" "$BIN/strtool" play "$DISC" --seconds 3
expect_failure "check over a scratch" "$bad" "$BIN/strtool" check "$DISC"

# The header cannot be read: the file is refused before the engine opens it, naming byte 0.
echo "music.str 0 64" >"$RULES"
expect_failure "render of an unreadable header" 0 "$BIN/strtool" render "$DISC" out/new.wav
expect_failure "check of an unreadable header" 0 "$BIN/strtool" check "$DISC"

# The disc taken out: every read fails.
echo all >"$RULES"
"$BIN/strtool" render "$DISC" out/new.wav >/dev/null 2>stderr.txt
[ $? -eq 1 ] || fail "render with the disc taken out did not fail"
[ ! -e out/new.wav ] || fail "render with the disc out left a WAV"

# play --read: both copies of chunk 5 of big.bin cannot be read.
: >"$RULES"
"$BIN/strtool" info src/music.str | awk '$1 == 5 && /copies at/ { print $(NF - 1), $NF }' | tr -d ',' |
  while read -r a b; do echo "music.str $a $((a + 10))"; echo "music.str $b $((b + 10))"; done >"$RULES"
[ -s "$RULES" ] || fail "no copies of chunk 5 in the listing"
"$BIN/strtool" play "$DISC" --seconds 2 --read big.bin >stdout.txt 2>stderr.txt
status=$?
[ "$status" -eq 1 ] || fail "play --read of an unreadable sub-file: exit status $status"
grep -q "^read big.bin: damaged or unreadable: chunk 5" stdout.txt || fail "play --read said: $(cat stdout.txt)"
grep -q 'sub-file "big.bin": chunk 5' stderr.txt || fail "play --read's reason: $(tail -n1 stderr.txt)"

# The disc is back: everything works again, and the input never changed.
: >"$RULES"
"$BIN/strtool" check "$DISC" >/dev/null 2>&1 || fail "check fails on a sound disc"
[ "$(md5sum <src/music.str)" = "$sum_before" ] || fail "the input changed"
exit 0
