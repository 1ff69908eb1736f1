# test_strtool_extract.sh -- strtool extract reads sub-files through the engine: one by name, all
# by the names the build recorded or by a names file; refused files and unknown names fail
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/strtool_lib.sh"

make_music "$E2E_TMP" || fail "strtool build failed"
STR="$E2E_TMP/music.str"

"$BIN/strtool" extract "$STR" big.bin "$E2E_TMP/one.bin" 2>/dev/null || fail "extract by name failed"
cmp -s "$E2E_TMP/one.bin" "$E2E_TMP/big.bin" || fail "extract by name gave other bytes"

"$BIN/strtool" extract "$STR" --all "$E2E_TMP/all" >/dev/null 2>&1 || fail "extract --all failed"
cmp -s "$E2E_TMP/all/big.bin" "$E2E_TMP/big.bin" || fail "extract --all gave other bytes"
[ "$(find "$E2E_TMP/all" -type f | wc -l)" -eq 1 ] || fail "extract --all wrote other files: $(find "$E2E_TMP/all" -type f)"

# Names from a list; one that would climb out of the folder is refused, the others extracted.
printf 'BIG.BIN\r\n../escaped\n' >"$E2E_TMP/names.txt"
if "$BIN/strtool" extract "$STR" --all "$E2E_TMP/listed" --names "$E2E_TMP/names.txt" >/dev/null 2>"$E2E_TMP/err"; then
  fail "a name leaving the folder was accepted"
fi
grep -q 'outside' "$E2E_TMP/err" || fail "no reason given for the refused name: $(cat "$E2E_TMP/err")"
cmp -s "$E2E_TMP/listed/BIG.BIN" "$E2E_TMP/big.bin" || fail "extract --names gave other bytes"
[ ! -e "$E2E_TMP/escaped" ] || fail "a file was written outside the folder"

if "$BIN/strtool" extract "$STR" missing.bin "$E2E_TMP/x" 2>"$E2E_TMP/err"; then fail "an unknown name succeeded"; fi
grep -q 'no sub-file "missing.bin"' "$E2E_TMP/err" || fail "no reason given for the unknown name"

head -c 200 "$STR" >"$E2E_TMP/cut.str"
if "$BIN/strtool" extract "$E2E_TMP/cut.str" big.bin "$E2E_TMP/x" 2>"$E2E_TMP/err"; then fail "a damaged file was read"; fi
grep -q 'refused' "$E2E_TMP/err" || fail "no reason given for the damaged file"
# A compressed chunk of big.bin and its two copies; a copy that copies from before its output's
# start is damaged. With one copy damaged the other serves; with both, extract and info name it.
read -r CHUNK COPY_A COPY_B < <("$BIN/strtool" info --json "$STR" | perl -MJSON::PP -0777 -ne '
  my $j = decode_json($_);
  my $c = $j->{chunks};
  for my $i (0 .. $#$c) {
    next unless $c->[$i]{stored_size} < 0;
    my $p = $c->[$i]{first_packet};
    print "$i @{$j->{packets}}[$p .. $p + $c->[$i]{packets} - 1]\n";
    last;
  }')
[ -n "${COPY_B:-}" ] || fail "no compressed chunk with two copies in the music"
damage() { # FILE OFFSET...
  perl -e 'my $f = shift; open(my $h, "+<:raw", $f) or die; for (@ARGV) { seek($h, $_, 0); print $h "\x00\x05\xFC"; }' "$@"
}
cp "$STR" "$E2E_TMP/one_copy.str"
damage "$E2E_TMP/one_copy.str" "$COPY_A"
"$BIN/strtool" extract "$E2E_TMP/one_copy.str" big.bin "$E2E_TMP/fallback.bin" 2>/dev/null ||
  fail "extract failed with one intact copy left"
cmp -s "$E2E_TMP/fallback.bin" "$E2E_TMP/big.bin" || fail "extract with one damaged copy gave other bytes"
"$BIN/strtool" info "$E2E_TMP/one_copy.str" >"$E2E_TMP/info" 2>&1 || fail "info failed with one intact copy left"
grep -q "$COPY_A (damaged)" "$E2E_TMP/info" || fail "info does not mark the damaged copy"

cp "$STR" "$E2E_TMP/no_copy.str"
damage "$E2E_TMP/no_copy.str" "$COPY_A" "$COPY_B"
if "$BIN/strtool" extract "$E2E_TMP/no_copy.str" big.bin "$E2E_TMP/lost.bin" 2>"$E2E_TMP/err"; then
  fail "extract succeeded with every copy of chunk $CHUNK damaged"
fi
grep -q "chunk $CHUNK has no intact copy" "$E2E_TMP/err" || fail "extract does not name the chunk: $(tail -n1 "$E2E_TMP/err")"
[ ! -e "$E2E_TMP/lost.bin" ] || fail "extract wrote a sub-file with a lost chunk"
if "$BIN/strtool" info "$E2E_TMP/no_copy.str" >/dev/null 2>"$E2E_TMP/err"; then
  fail "info succeeded with every copy of chunk $CHUNK damaged"
fi
grep -q "chunk $CHUNK has no intact copy" "$E2E_TMP/err" || fail "info does not name the chunk: $(cat "$E2E_TMP/err")"
note "extract: by name, by recorded names, by a names file; unknown name and damaged file refused"
note "a damaged chunk copy: the other copy serves; none intact: extract and info fail naming the chunk"
