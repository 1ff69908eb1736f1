# The Stream Player of launchpad.exe under Wine plays the demo music through Wine's own
# DirectSound into a private PulseAudio server's null sink; Alt+X returns to the dialog at once.
# The music is the demo of the Linux build in LINUX_BUILD_DIR (scripts/windows sets it), made by
# strtool. A window manager runs, as on any desktop: without one, Wine's X11 driver waits 2 s for
# a manager to take each window it is about to withdraw (and says so, "wait timed out"), so the
# player's window would take 2 s to go.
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

command -v openbox >/dev/null || skip "openbox is missing (scripts/deps installs it)"
openbox >/dev/null 2>&1 &
E2E_PIDS+=($!)

export CORVANE_DEBUG_LOG="$E2E_TMP/debug.log"
# Wine's own words about waits on the window manager, and nothing else of its.
WINEDEBUG=-all,fixme+event start_exe launchpad.exe 2>"$E2E_TMP/wine.log"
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
grep "wait timed out" "$E2E_TMP/wine.log" && fail "a window's end waited for the window manager's answer"
keys "$dialog" Escape
wait_exit "$lp"
[ "$STATUS" -eq 0 ] || fail "launcher exit status $STATUS"
exit 0
