# The Stream Player of launchpad.exe under Wine plays the demo music through Wine's own
# DirectSound into a private PulseAudio server's null sink; Alt+X returns to the dialog. The
# music is the Linux build's demo (build/demo/launcher/streams), made by strtool.
. "$(dirname "$0")/windows_lib.sh"

STREAMS="$REPO_DIR/build/demo/launcher/streams"
[ -f "$STREAMS/hangar.str" ] || skip "no demo music in $STREAMS (the Linux build's demo target makes it)"
for tool in pulseaudio pactl parec; do
  command -v "$tool" >/dev/null || skip "$tool is missing (scripts/deps installs pulseaudio and pulseaudio-utils)"
done
ln -s "$STREAMS" "$GAME_DIR/streams"

# A sound server of the test's own with one null sink, whose monitor is recorded.
PULSE_DIR="$E2E_TMP/pulse"
mkdir -p "$PULSE_DIR/run"
export PULSE_RUNTIME_PATH="$PULSE_DIR/run" PULSE_SERVER="unix:$PULSE_DIR/native"
HOME="$PULSE_DIR" pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes \
  -L "module-native-protocol-unix socket=$PULSE_DIR/native auth-anonymous=1" \
  -L "module-null-sink sink_name=corvane_null" >"$PULSE_DIR/server.log" 2>&1 &
E2E_PIDS+=("$!")
limit=$(deadline 20)
until pactl list short sinks 2>/dev/null | grep -q corvane_null; do
  before "$limit" || skip "the private PulseAudio server did not start: $(tail -n1 "$PULSE_DIR/server.log")"
  sleep 0.2
done
CAPTURE="$E2E_TMP/capture.raw"
parec -d corvane_null.monitor --format=s16le --channels=2 --rate=22050 >"$CAPTURE" 2>/dev/null &
E2E_PIDS+=("$!")

export CORVANE_DEBUG_LOG="$E2E_TMP/debug.log"
start_exe launchpad.exe
lp=$LAST_PID
dialog=$(wait_window "Corvane 2 Series" 60)
# Wine takes the modifier keys' state from the key events its focused window receives.
xdotool windowfocus --sync "$dialog" 2>/dev/null || xdotool windowfocus "$dialog"
sleep 0.3
click "$dialog" 5 5 shift ctrl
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
