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
note "extract: by name, by recorded names, by a names file; unknown name and damaged file refused"
