# The Stream Player of launchpad.exe under Wine plays the demo music through Wine's own
# DirectSound into a private PulseAudio server's null sink; Alt+X returns to the dialog. The
# music is the Linux build's demo (build/demo/launcher/streams), made by strtool.
. "$(dirname "$0")/windows_lib.sh"
. "$(dirname "$0")/../support/pulse_server.sh"

STREAMS="$REPO_DIR/build/demo/launcher/streams"
[ -f "$STREAMS/hangar.str" ] || skip "no demo music in $STREAMS (the Linux build's demo target makes it)"
command -v pulseaudio >/dev/null && command -v parec >/dev/null ||
  skip "pulseaudio and pulseaudio-utils are missing (scripts/deps installs them)"
ln -s "$STREAMS" "$GAME_DIR/streams"

# The tests' private sound server, whose null sink's monitor is recorded.
pulse_setup || fail "no private PulseAudio server"
pulse_start || skip "the private PulseAudio server did not start"
CAPTURE="$E2E_TMP/capture.raw"
pulse_record "$CAPTURE" || fail "no recording"

export CORVANE_DEBUG_LOG="$E2E_TMP/debug.log"
start_exe launchpad.exe
lp=$LAST_PID
dialog=$(wait_window "Corvane 2 Series" 60)
player_gesture "$dialog"
player=$(wait_window "Corvane 2 Series Launcher" 20)
sleep 6
screenshot "$player" windows_player.png
grep -q "^sound driver: " "$E2E_TMP/debug.log" || fail "no DirectSound device was taken: $(cat "$E2E_TMP/debug.log")"
# The music, not silence, reached the sink.
peak=$(od -An -v -td2 -w2 "$CAPTURE" | awk '{ v = $1 < 0 ? -$1 : $1; if (v > p) p = v } END { print p + 0 }')
[ "$peak" -gt 1000 ] || fail "the sink received silence (peak $peak of $(stat -c %s "$CAPTURE") bytes)"
note "the null sink received the music (peak $peak)"

keys "$player" alt+x
wait_window_gone "$player" 20
dialog=$(wait_window "Corvane 2 Series" 20)
keys "$dialog" Escape
wait_exit "$lp" 30
[ "$STATUS" -eq 0 ] || fail "launcher exit status $STATUS"
exit 0
