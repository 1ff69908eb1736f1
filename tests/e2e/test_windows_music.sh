# The Stream Player of launchpad.exe under Wine plays the demo music through Wine's own
# DirectSound into a private PulseAudio server's null sink; Alt+X returns to the dialog. The
# music is the demo of the Linux build in LINUX_BUILD_DIR (scripts/windows sets it), made by strtool.
. "$(dirname "$0")/windows_lib.sh"
. "$(dirname "$0")/../support/pulse_server.sh"

[ -n "${LINUX_BUILD_DIR:-}" ] || skip "LINUX_BUILD_DIR names no Linux build, whose demo music this test plays"
STREAMS="$LINUX_BUILD_DIR/demo/launcher/streams"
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
player=$(wait_window "Corvane 2 Series Launcher")
# The music, not silence, reaches the sink.
limit=$(deadline 30)
until [ -n "$(pulse_first_sound "$CAPTURE")" ]; do
  before "$limit" || fail "the music never reached the sink ($(stat -c %s "$CAPTURE") bytes of silence)"
  sleep 0.5
done
screenshot "$player" windows_player.png
grep -q "^sound driver: " "$E2E_TMP/debug.log" || fail "no DirectSound device was taken: $(cat "$E2E_TMP/debug.log")"
note "the null sink received the music"

keys "$player" alt+x
wait_window_gone "$player"
dialog=$(wait_window "Corvane 2 Series")
keys "$dialog" Escape
wait_exit "$lp"
[ "$STATUS" -eq 0 ] || fail "launcher exit status $STATUS"
exit 0
