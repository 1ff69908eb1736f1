# test_strtool_progress.sh -- play, render and extract show a progress line when standard error is a
# terminal (elapsed time, total and the segment heard; bytes read), and none when it is not
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/strtool_lib.sh"

make_music "$E2E_TMP" || fail "strtool build failed"
cd "$E2E_TMP" || fail "no test folder"
S="$BIN/strtool"
command -v script >/dev/null || fail "script (util-linux) is missing"

# on_terminal COMMAND: runs it with standard error on a terminal of its own; prints that terminal.
on_terminal() { script -qefc "$* 2>&1 >/dev/null" /dev/null; }

# Segment 0 plays 0.4 s, then segment 1: the line names each in turn.
on_terminal "$S" play music.str --seconds 1.2 >tty.txt || fail "play on a terminal failed"
grep -q $'\rplay 0:00.[0-3] / 0:01.2  segment 0\e\[K' tty.txt || fail "no progress of segment 0: $(od -c tty.txt | head)"
grep -q $'\rplay 0:00.[4-8] / 0:01.2  segment 1\e\[K' tty.txt || fail "no progress of segment 1: $(od -c tty.txt | head)"
tail -c 4 tty.txt | grep -q $'\r\e\[K' || fail "the progress line was not cleared at the end"
"$S" play music.str --seconds 0.5 >out.txt 2>err.txt || fail "play failed"
if grep -q 'play 0:' out.txt err.txt; then fail "progress without a terminal"; fi
note "play: progress with time and segment on a terminal, none elsewhere"

# render runs in virtual time: its line shows the music's time, paced by the real clock.
on_terminal "$S" render music.str out.wav --seconds 600 >tty.txt || fail "render on a terminal failed"
grep -q $'\rrender [0-9]*:[0-5][0-9].[0-9] / 10:00.0  segment [0-4]\e\[K' tty.txt ||
  fail "no render progress: $(cat -v tty.txt)"
tail -c 4 tty.txt | grep -q $'\r\e\[K' || fail "the render progress line was not cleared at the end"
"$S" render music.str out.wav --seconds 600 >out.txt 2>err.txt || fail "render failed"
if grep -q 'render 0:' out.txt err.txt; then fail "render progress without a terminal"; fi
note "render: progress on a terminal, none elsewhere"

on_terminal "$S" extract music.str big.bin one.bin >tty.txt || fail "extract on a terminal failed"
grep -q 'big.bin: 1048576 of 1048576 bytes' tty.txt || fail "no extract progress: $(cat -v tty.txt)"
"$S" extract music.str big.bin two.bin >out.txt 2>err.txt || fail "extract failed"
if grep -q 'of 1048576 bytes' out.txt err.txt; then fail "extract progress without a terminal"; fi
note "extract: progress in bytes on a terminal, none elsewhere"
