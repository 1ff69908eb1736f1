# pulse_server.sh -- a private PulseAudio server for tests and benches, sourced by bash scripts.
# The server has one null sink ("out") and the native protocol on a socket in a temporary folder;
# XDG_RUNTIME_DIR and HOME point into that folder, so nothing of the machine's own session is
# touched, and clients never start a server of their own. pulse_cleanup kills the server and
# removes the folder; it runs on EXIT when pulse_setup installed the trap.
#
#   pulse_setup           makes the folder, exports the environment, traps EXIT (chained)
#   pulse_start           starts the server; true once it answers
#   pulse_kill            ends it at once (SIGKILL), as a crash would
#   pulse_record FILE     records the sink's monitor, 22050 Hz 16-bit stereo raw, in the background
#   pulse_stop_record     ends the recording
#   pulse_cleanup         everything above undone

PULSE_DIR=""
PULSE_PID=""
PULSE_RECORD_PID=""

pulse_setup() {
  command -v pulseaudio >/dev/null && command -v parec >/dev/null || {
    echo "pulseaudio and pulseaudio-utils are missing (scripts/deps)" >&2
    return 1
  }
  PULSE_DIR=$(mktemp -d /tmp/corvane-pulse.XXXXXX)
  mkdir -m 700 "$PULSE_DIR/run" "$PULSE_DIR/home"
  mkdir -p "$PULSE_DIR/home/.config/pulse"
  printf 'autospawn = no\n' >"$PULSE_DIR/home/.config/pulse/client.conf"
  export XDG_RUNTIME_DIR="$PULSE_DIR/run" HOME="$PULSE_DIR/home"
  export PULSE_CLIENTCONFIG="$PULSE_DIR/home/.config/pulse/client.conf"
  unset PULSE_SERVER PULSE_SINK
  local previous
  previous=$(trap -p EXIT | sed -e "s/^trap -- '//" -e "s/' EXIT\$//")
  # shellcheck disable=SC2064
  trap "pulse_cleanup; ${previous:-:}" EXIT
}

pulse_start() {
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \
    -L "module-null-sink sink_name=out rate=44100" \
    -L "module-native-protocol-unix auth-anonymous=1" \
    --log-target=file:"$PULSE_DIR/server.log" &
  PULSE_PID=$!
  local i
  for i in $(seq 100); do
    pactl info >/dev/null 2>&1 && return 0
    kill -0 "$PULSE_PID" 2>/dev/null || break
    sleep 0.05
  done
  echo "the private PulseAudio server did not start: $(tail -n 3 "$PULSE_DIR/server.log" 2>/dev/null)" >&2
  return 1
}

pulse_kill() {
  [ -n "$PULSE_PID" ] || return 0
  kill -KILL "$PULSE_PID" 2>/dev/null
  wait "$PULSE_PID" 2>/dev/null
  PULSE_PID=""
}

pulse_record() {
  parec -d out.monitor --format=s16le --rate=22050 --channels=2 --latency-msec=20 --file-format=raw "$1" 2>/dev/null &
  PULSE_RECORD_PID=$!
}

pulse_stop_record() {
  [ -n "$PULSE_RECORD_PID" ] || return 0
  kill -INT "$PULSE_RECORD_PID" 2>/dev/null
  wait "$PULSE_RECORD_PID" 2>/dev/null
  PULSE_RECORD_PID=""
}

pulse_cleanup() {
  pulse_stop_record
  pulse_kill
  [ -n "$PULSE_DIR" ] && rm -rf "$PULSE_DIR"
  PULSE_DIR=""
}
