# test_strtool_files.sh -- strtool never destroys what it was given: outputs replaced whole or not
# at all, an output that is an input refused, host paths taken as the host spells them, inputs
# that are not regular files refused, extract --all collisions refused before anything is written
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/strtool_lib.sh"

make_music "$E2E_TMP" || fail "strtool build failed"
cd "$E2E_TMP" || fail "no test folder"
S="$BIN/strtool"

# refused REASON COMMAND...: the command exits 1 with a one-line reason that holds REASON.
refused() {
  local reason=$1
  shift
  timeout "$(slowed 60)" "$@" >/dev/null 2>err.txt
  local rc=$?
  [ $rc -eq 1 ] || fail "'$*' exited $rc, not 1: $(cat err.txt)"
  grep -q -- "$reason" err.txt || fail "'$*' gave no reason with \"$reason\": $(cat err.txt)"
  [ "$(grep -c '^strtool:' err.txt)" -eq 1 ] || fail "'$*' gave more than one line of reason: $(cat err.txt)"
}

# An output that is one of the inputs, by another spelling or a hard link, is never written.
cp music.str keep.str
ln music.str linked.str
ln seg_2.wav linked.wav
refused "is the input" "$S" build music.json ./music.json
refused "is the input" "$S" build music.json linked.wav
refused "is the input" "$S" build ./music.json "$E2E_TMP/big.bin"
refused "is the input" "$S" extract music.str big.bin linked.str
cmp -s music.str keep.str || fail "an input was overwritten"
cmp -s linked.wav seg_2.wav || fail "a WAV input was overwritten"
note "outputs that are inputs: refused"

# A write that fails (here: the file size limit, as a full disk would) keeps the old output whole
# and leaves no temporary file behind.
echo "the old output" >old.str
cp old.str old.bin
( trap '' XFSZ; ulimit -f 64; "$S" build music.json old.str ) 2>err.txt && fail "a build beyond the size limit succeeded"
( trap '' XFSZ; ulimit -f 64; "$S" extract music.str big.bin old.bin ) 2>>err.txt && fail "an extract beyond the size limit succeeded"
grep -q 'old.str: cannot be written' err.txt || fail "no reason for the failed build: $(cat err.txt)"
[ "$(cat old.str)" = "the old output" ] || fail "a failed build destroyed the old output"
[ "$(cat old.bin)" = "the old output" ] || fail "a failed extract destroyed the old output"
[ -z "$(find . -maxdepth 1 -name '.old.*')" ] || fail "temporary files were left: $(find . -name '.old.*')"
"$S" build music.json old.str 2>/dev/null || fail "a build over an existing output failed"
cmp -s old.str music.str || fail "the replaced output is not the stream file"
note "failed writes: the old output kept whole"

# Host paths are the host's: names in another case are other files, and ".." is a folder up.
echo "my notes" >notes.TXT
"$S" extract music.str big.bin notes.txt 2>/dev/null || fail "extract to notes.txt failed"
[ "$(cat notes.TXT)" = "my notes" ] || fail "notes.TXT was overwritten by an output named notes.txt"
cmp -s notes.txt big.bin || fail "notes.txt does not hold the sub-file"
mkdir -p sub/deeper
(cd sub && "$S" info ../music.str >/dev/null 2>&1) || fail "info ../music.str failed"
"$S" info sub/../music.str >/dev/null 2>&1 || fail "info sub/../music.str failed"
(cd sub/deeper && "$S" extract ../../music.str big.bin ../out.bin 2>/dev/null) || fail "extract with .. paths failed"
cmp -s sub/out.bin big.bin || fail "extract with .. paths wrote other bytes"
note "host paths: case kept, .. followed"

# Inputs that are not regular files: a reason and exit 1, never a hang or a crash.
mkfifo fifo
mkdir folder.str folder.wav
printf '{"segments":[{"audio":"%s"}]}' folder.wav >wav_folder.json
printf '{"segments":[{"audio":"fifo"}]}' >wav_fifo.json
printf '{"subfiles":{"a":"folder.str"}}' >sub_folder.json
printf '{"subfiles":{"a":"/dev/zero"}}' >sub_zero.json
printf '{"subfiles":{"a":"fifo"}}' >sub_fifo.json
for input in folder.str /dev/zero fifo; do
  refused "not a\|folder" "$S" info "$input"
  refused "not a\|folder" "$S" build "$input" x.str
  refused "not a\|folder" "$S" extract "$input" big.bin x.bin
  refused "not a\|folder" "$S" play "$input" --seconds 1
done
for description in wav_folder wav_fifo sub_folder sub_zero sub_fifo; do
  refused "not a\|folder" "$S" build "$description.json" x.str
done
# A file that is not a stream file is said to be so, first and alone, before the engine's loader.
printf 'hello\n' >text.str
for command in "info text.str" "check text.str" "graph text.str x.svg" "extract text.str --all xdir" \
  "play text.str --seconds 1" "render text.str x.wav"; do
  # shellcheck disable=SC2086 # the command and its arguments, as words
  refused "not a stream file" "$S" $command
  [ "$(cat err.txt)" = 'strtool: text.str: not a stream file (it does not begin with "STRM")' ] ||
    fail "'$command' said more than that it is no stream file: $(cat err.txt)"
done
[ ! -e x.str ] && [ ! -e x.bin ] && [ ! -e x.svg ] && [ ! -e x.wav ] && [ ! -e xdir ] ||
  fail "a refused input left an output"
note "folders, /dev/zero, FIFOs and text as inputs: refused with a reason"

# extract --all: names that meet in one host file are refused before anything is written; so is a
# names list that is a folder or missing.
printf 'big.bin\nBIG.BIN\n' >case.txt
printf 'x/y\nx\\y\n' >slash.txt
printf 'big.bin\nbig.bin/inner\n' >nested.txt
for list in case slash nested; do
  refused "nothing extracted" "$S" extract music.str --all "out_$list" --names "$list.txt"
  [ ! -e "out_$list" ] || fail "extract --all wrote files before refusing the $list names: $(find "out_$list")"
done
refused "folder" "$S" extract music.str --all out_names --names folder.str
refused "no such file" "$S" extract music.str --all out_names --names missing.txt
[ ! -e out_names ] || fail "extract --all wrote files with no names list"
note "extract --all: colliding names and bad names lists refused, nothing written"
