# pulse_server.sh -- a private sound server that speaks the PulseAudio protocol, for tests and
# benches, sourced by bash scripts: PulseAudio itself, or PipeWire (pipewire, wireplumber and
# pipewire-pulse under a private session bus) when PULSE_KIND=pipewire. The server has one null
# sink ("out") and the native protocol on a socket in a temporary folder; XDG_RUNTIME_DIR and HOME
# point into that folder, so nothing of the machine's own session is touched, and clients never
# start a server of their own. pulse_cleanup kills the server and removes the folder; it runs on
# EXIT when pulse_setup installed the trap.
#
#   pulse_kinds           the kinds whose programs are installed, one a line
#   pulse_setup           makes the folder, exports the environment, traps EXIT (chained)
#   pulse_start           starts the server; true once it answers (at PULSE_STARTED_AT, date +%s.%N)
#   pulse_kill            ends it at once (SIGKILL), as a crash would
#   pulse_record FILE     records the sink's monitor, 22050 Hz 16-bit stereo raw, in the background;
#                         true once the recording runs (from PULSE_RECORD_AT)
#   pulse_stop_record     ends the recording
#   pulse_cleanup         everything above undone
#   pulse_first_sound FILE [FROM]   seconds into a recording where music is first heard
#   pulse_hear FILE       records from now until music is heard (20 s at most); true when it is,
#                         at PULSE_HEARD_AT seconds after the server's latest start
# Their waits have the end-to-end tests' deadlines (deadlines.sh, stretched by E2E_SLOW).
. "$(dirname "${BASH_SOURCE[0]}")/deadlines.sh"

PULSE_KIND=${PULSE_KIND:-pulseaudio}
PULSE_DIR=""
PULSE_PIDS=""
PULSE_BUS_PID=""
PULSE_RECORD_PID=""
PULSE_STARTED_AT=""
PULSE_RECORD_AT=""
PULSE_HEARD_AT=""

pulse_kinds() {
  if command -v pulseaudio >/dev/null; then echo pulseaudio; fi
  if command -v pipewire >/dev/null && command -v wireplumber >/dev/null && command -v pipewire-pulse >/dev/null &&
    command -v dbus-daemon >/dev/null; then echo pipewire; fi
}

pulse_setup() {
  command -v parec >/dev/null && pulse_kinds | grep -qx "$PULSE_KIND" || {
    echo "the programs of a private $PULSE_KIND server are missing (scripts/deps)" >&2
    return 1
  }
  # The server's socket, run/pulse/native, is made in a short folder of /tmp: a Unix socket's
  # address holds 107 bytes.
  PULSE_DIR=$(mktemp -d /tmp/corvane-pulse.XXXXXX)
  [ "${#PULSE_DIR}" -lt 90 ] || {
    echo "$PULSE_DIR/run/pulse/native is too long for a Unix socket's address: use a shorter folder" >&2
    return 1
  }
  mkdir -m 700 "$PULSE_DIR/run" "$PULSE_DIR/home"
  mkdir -p "$PULSE_DIR/home/.config/pulse" "$PULSE_DIR/home/.config/pipewire/pipewire.conf.d"
  printf 'autospawn = no\n' >"$PULSE_DIR/home/.config/pulse/client.conf"
  # PipeWire's null sink, named as PulseAudio's is.
  cat >"$PULSE_DIR/home/.config/pipewire/pipewire.conf.d/out.conf" <<'CONF'
context.objects = [
  { factory = adapter
    args = { factory.name = support.null-audio-sink node.name = "out" media.class = Audio/Sink
             audio.position = [ FL FR ] object.linger = true monitor.channel-volumes = true } }
]
CONF
  export XDG_RUNTIME_DIR="$PULSE_DIR/run" HOME="$PULSE_DIR/home"
  export PULSE_CLIENTCONFIG="$PULSE_DIR/home/.config/pulse/client.conf"
  unset PULSE_SERVER PULSE_SINK XDG_CONFIG_HOME PIPEWIRE_REMOTE
  local previous
  previous=$(trap -p EXIT | sed -e "s/^trap -- '//" -e "s/' EXIT\$//")
  # shellcheck disable=SC2064
  trap "pulse_cleanup; ${previous:-:}" EXIT
}

# PipeWire's session manager wants a session bus: a private one, which outlives server restarts.
pulse_start_bus() {
  [ -z "$PULSE_BUS_PID" ] || return 0
  dbus-daemon --session --nofork --nopidfile --address="unix:path=$PULSE_DIR/run/bus" \
    2>>"$PULSE_DIR/bus.log" &
  PULSE_BUS_PID=$!
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$PULSE_DIR/run/bus"
  local limit; limit=$(deadline 30)
  while before "$limit"; do
    [ -S "$PULSE_DIR/run/bus" ] && return 0
    sleep 0.05
  done
  echo "the private session bus never answered" >&2
  return 1
}

pulse_start() {
  if [ "$PULSE_KIND" = pipewire ]; then
    pulse_start_bus || return 1
    pipewire >>"$PULSE_DIR/server.log" 2>&1 &
    PULSE_PIDS="$!"
    # Its session manager and its PulseAudio service end at once when it does not answer yet.
    local up; up=$(deadline 30)
    until timeout 5 pw-cli info 0 >/dev/null 2>&1; do
      before "$up" && kill -0 "$PULSE_PIDS" 2>/dev/null || {
        echo "the private pipewire never answered: $(tail -n 3 "$PULSE_DIR/server.log" 2>/dev/null)" >&2
        return 1
      }
      sleep 0.05
    done
    wireplumber >>"$PULSE_DIR/server.log" 2>&1 &
    PULSE_PIDS="$PULSE_PIDS $!"
    pipewire-pulse >>"$PULSE_DIR/server.log" 2>&1 &
    PULSE_PIDS="$PULSE_PIDS $!"
  else
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \
      -L "module-null-sink sink_name=out rate=44100" \
      -L "module-native-protocol-unix auth-anonymous=1" \
      --log-target=file:"$PULSE_DIR/server.log" &
    PULSE_PIDS="$!"
  fi
  # Up once it answers with the null sink as its default, which PipeWire's session manager sets.
  local limit pid; limit=$(deadline 30)
  while before "$limit"; do
    if pactl info 2>/dev/null | grep -q '^Default Sink: out$'; then
      PULSE_STARTED_AT=$(now)
      return 0
    fi
    for pid in $PULSE_PIDS; do kill -0 "$pid" 2>/dev/null || break 2; done
    sleep 0.05
  done
  echo "the private $PULSE_KIND server never answered: $(tail -n 3 "$PULSE_DIR/server.log" 2>/dev/null)" >&2
  return 1
}

# Every step below is safe under set -e, so that a cleanup on EXIT runs to its end.
pulse_kill() {
  local pid
  for pid in $PULSE_PIDS; do kill -KILL "$pid" 2>/dev/null || true; done
  for pid in $PULSE_PIDS; do wait "$pid" 2>/dev/null || true; done
  PULSE_PIDS=""
}

pulse_record() {
  parec -d out.monitor --format=s16le --rate=22050 --channels=2 --latency-msec=20 --file-format=raw "$1" 2>/dev/null &
  PULSE_RECORD_PID=$!
  # The recording's first frame is the moment its stream is there.
  local limit; limit=$(deadline 30)
  while before "$limit"; do
    if [ -n "$(pactl list short source-outputs 2>/dev/null)" ]; then
      PULSE_RECORD_AT=$(now)
      return 0
    fi
    sleep 0.05
  done
  echo "parec never started recording" >&2
  return 1
}

pulse_stop_record() {
  [ -n "$PULSE_RECORD_PID" ] || return 0
  kill -INT "$PULSE_RECORD_PID" 2>/dev/null || true
  wait "$PULSE_RECORD_PID" 2>/dev/null || true
  PULSE_RECORD_PID=""
}

pulse_cleanup() {
  pulse_stop_record
  pulse_kill
  if [ -n "$PULSE_BUS_PID" ]; then
    kill "$PULSE_BUS_PID" 2>/dev/null || true
    wait "$PULSE_BUS_PID" 2>/dev/null || true
    PULSE_BUS_PID=""
  fi
  if [ -n "$PULSE_DIR" ]; then rm -rf "$PULSE_DIR"; fi
  PULSE_DIR=""
}

# Seconds from the start of a recording (22050 Hz 16-bit stereo raw) to its first 50 ms that
# hold music (a sample beyond 1000 either way); prints nothing when none does. FROM skips seconds.
pulse_first_sound() {
  perl -e '
    my ($file, $from) = @ARGV;
    open(my $f, "<:raw", $file) or exit 1;
    local $/; my @s = unpack("s<*", <$f> // "");
    my $frames = int(@s / 2);
    for (my $i = int($from * 22050); $i < $frames; $i += 1102) {
      my $end = $i + 1102 < $frames ? $i + 1102 : $frames;
      for my $j ($i .. $end - 1) {
        if (abs($s[2 * $j]) > 1000) { printf "%.2f\n", $i / 22050; exit 0; }
      }
    }' "$1" "${2:-0}"
}

pulse_hear() {
  PULSE_HEARD_AT=""
  pulse_record "$1" || return 1
  local at="" limit; limit=$(deadline 20)
  while [ -z "$at" ] && before "$limit"; do
    sleep 0.5
    at=$(pulse_first_sound "$1")
  done
  pulse_stop_record
  [ -n "$at" ] || return 1
  PULSE_HEARD_AT=$(awk -v a="$at" -v r="$PULSE_RECORD_AT" -v s="$PULSE_STARTED_AT" 'BEGIN { printf "%.2f", r - s + a }')
}
