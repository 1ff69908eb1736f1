# test_strtool_graph_check.sh -- strtool graph draws every rule of the music in each format;
# strtool check passes a sound file and names every damaged chunk copy of a damaged one
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/strtool_lib.sh"

make_music "$E2E_TMP" || fail "strtool build failed"
cd "$E2E_TMP" || fail "no test folder"
S="$BIN/strtool"

# A file with every kind of rule: branches (one a cue's entry), alternatives, end and return.
cat >rules.json <<'JSON'
{"stream_buffer_size": 131072,
 "segments": [{"audio": "seg_0.wav", "branches": [[7, 2], [6, 2]]},
              {"audio": "seg_1.wav", "branches": [["end", 0], [9, 3]]},
              {"audio": "seg_2.wav", "alternatives": [[10, 0], [60, 1]]},
              {"audio": "seg_3.wav"},
              {"audio": "seg_4.wav", "branches": [["return", 0], [8, 1]]}]}
JSON
"$S" build rules.json rules.str 2>err.txt || fail "build: $(cat err.txt)"
"$S" graph rules.str rules.dot 2>err.txt || fail "graph .dot: $(cat err.txt)"
# The graph as one line per statement: name, then its attributes.
flat=$(tr -d '\n\t' <rules.dot | sed 's/;/;\n/g')
has() { printf '%s\n' "$flat" | grep -q -- "$1" || fail "the graph lacks $2: $(cat rules.dot)"; }
lacks() { printf '%s\n' "$flat" | grep -q -- "$1" && fail "the graph has $2: $(cat rules.dot)"; }
has 's0\s*\[.*label="0\\n0.40 s"' "segment 0 with its length"
has 's4\s*\[.*label="4\\n0.80 s"' "segment 4 with its length"
has 's0 -> s2\s*\[.*headlabel="key 7"' "the branch on key 7"
has 's1 -> s3\s*\[.*headlabel="key 9"' "the branch on key 9 after the end marker"
has 's2 -> s0\s*\[.*label="level 10"' "the alternative of level 10"
has 's2 -> s1\s*\[.*label="level 60"' "the alternative of level 60"
has 's0 -> s1\s*\[.*style=dashed' "segment 0's default successor, dashed"
has 's1 -> s2\s*\[.*style=dashed' "segment 1's default successor after its end marker"
has 's3 -> s0\s*\[.*style=dashed' "the default successor of the second last segment: segment 0"
has 's1 -> end1' "segment 1's end"
has 'end1\s*\[.*label=end' "an end node"
has 's4 -> return4' "segment 4's return"
lacks 's4 -> s' "a branch or successor after a return, which the engine never reads"
lacks 's2 -> s3' "a default successor where alternatives decide"
has 'entry0\s*\[.*label=start' "the start marked as an entry"
has 'entry2\s*\[.*label="cue 7\\ncue 6"' "one marker for the cues 7 and 6 that find segment 2"
has 'entry3\s*\[.*label="cue 9"' "the entry that cue 9 finds"
lacks 'cue 8' "an entry for a key on the last segment, which the jump never searches"
has 'cluster' "clusters of the entries"
note "graph: segments, branches, alternatives, default successors, end, return and entries"

"$S" graph rules.str rules.svg 2>err.txt || fail "graph .svg: $(cat err.txt)"
grep -q '<svg' rules.svg || fail "the .svg is not SVG"
"$S" graph rules.str RULES.PNG 2>err.txt || fail "graph .png: $(cat err.txt)"
[ "$(head -c 8 RULES.PNG | od -An -tx1 | tr -d ' ')" = "89504e470d0a1a0a" ] || fail "the .png is not PNG"
if "$S" graph rules.str rules.gif 2>err.txt; then fail "an unknown picture format was accepted"; fi
grep -q '.svg, .png or .dot' err.txt || fail "no reason for the unknown format: $(cat err.txt)"
cp rules.str keep.str
if "$S" graph rules.str ./rules.str 2>/dev/null; then fail "graph wrote over its input"; fi
cmp -s rules.str keep.str || fail "graph damaged its input"
note "graph: svg, png by extension; other extensions and the input as output refused"

# check: sound, then with damaged copies of big.bin's chunks. The chunk table comes from info.
"$S" check music.str >out.txt 2>err.txt || fail "check of a sound file failed: $(cat err.txt)"
grep -q 'sound' out.txt || fail "check said nothing of a sound file"
# Checking a file needs no sound device: nothing is said about one.
[ ! -s err.txt ] || fail "check of a sound file said: $(cat err.txt)"
"$S" extract music.str --all xall >/dev/null 2>err.txt || fail "extract --all failed: $(cat err.txt)"
[ ! -s err.txt ] || fail "extract said: $(cat err.txt)"

# damage FILE CHUNK COPIES...: overwrites those copies of that chunk with 0xFF.
damage() {
  local file=$1 chunk=$2
  shift 2
  "$S" info --json "$file" >info.json || fail "info --json failed"
  perl -MJSON::PP -e '
    my ($file, $chunk, @copies) = @ARGV;
    local $/; open(my $j, "<", "info.json") or die; my $info = decode_json(<$j>);
    my $c = $info->{chunks}[$chunk];
    my $length = abs($c->{stored_size});
    open(my $f, "+<:raw", $file) or die;
    for my $copy (@copies) {
      seek($f, $info->{packets}[$c->{first_packet} + $copy], 0); print $f "\xFF" x $length;
    }
    close $f;
    print $c->{stored_size} < 0 ? "compressed\n" : "plain\n";
  ' "$file" "$chunk" "$@"
}
# The first chunk of big.bin, compressed text; a plain one of its noise half.
first=$("$S" info --json music.str | perl -MJSON::PP -e '
  local $/; my $i = decode_json(<STDIN>);
  for my $n (0 .. $#{$i->{chunks}}) { if ($i->{chunks}[$n]{stored_size} < 0 && $i->{chunks}[$n]{end} > 1000) { print $n; last } }')
plain=$("$S" info --json music.str | perl -MJSON::PP -e '
  local $/; my $i = decode_json(<STDIN>);
  for my $n (0 .. $#{$i->{chunks}}) { if ($i->{chunks}[$n]{stored_size} > 0) { print $n; last } }')
[ -n "$first" ] && [ -n "$plain" ] || fail "music.str has no compressed or no plain chunk"

# case NAME CHUNK COPIES... PATTERN: check fails and names the damage.
check_case() {
  local name=$1 chunk=$2 pattern=$3
  shift 3
  cp music.str "$name.str"
  damage "$name.str" "$chunk" "$@" >/dev/null
  timeout "$(slowed 60)" "$S" check "$name.str" >out.txt 2>err.txt
  local rc=$?
  [ $rc -eq 1 ] || fail "check of $name exited $rc: $(cat err.txt)"
  grep -q -- "^$name.str: .*$pattern" out.txt || fail "check of $name did not say \"$pattern\": $(cat out.txt)"
  grep -q 'fault' err.txt || fail "check of $name gave no summary: $(cat err.txt)"
  note "check $name: $(grep -c "^$name.str:" out.txt) fault line(s)"
}
check_case first_copy "$first" "chunk $first, copy 0 at" 0
# The engine reads past a damaged copy: the copy is the only fault.
[ "$(grep -c '^first_copy.str:' out.txt)" -eq 1 ] || fail "the engine did not fall back to copy 1: $(cat out.txt)"
check_case second_copy "$first" "chunk $first, copy 1 at" 1
check_case all_copies "$first" "chunk $first: no copy is sound" 0 1
grep -q "sub-file \"big.bin\": chunk $first has no intact copy" out.txt ||
  fail "the engine's read did not report the chunk without an intact copy: $(cat out.txt)"
check_case plain_copy "$plain" "chunk $plain: copies 0 and 1 hold different bytes" 0

head -c 300 music.str >cut.str
if "$S" check cut.str 2>err.txt; then fail "check passed a cut file"; fi
grep -q 'refused' err.txt || fail "no reason for the cut file: $(cat err.txt)"
note "check: sound file passes; damaged copies and a cut file fail with their reasons"
