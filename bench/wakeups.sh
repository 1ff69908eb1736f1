#!/bin/bash
# Wake-ups of a playing process, per thread: the voluntary plus involuntary context switches of
# each thread, per second, of `strtool play` through each sound backend (libpulse, SDL), of
# `paplay` playing a WAV file and of `mpv --no-video` (where it is installed), on a private
# PulseAudio server and then a private PipeWire, in one run; with BASELINE_BUILD_DIR, also the
# strtool of that build (an older version, say). The Stream Player too, where the demo's music
# was built and Xvfb and xdotool are installed.
# Usage: bench/wakeups.sh BUILD_DIR [SECONDS [BASELINE_BUILD_DIR]]   (default 10 s per program)
set -euo pipefail
BIN=$(cd "${1:?usage: bench/wakeups.sh BUILD_DIR [SECONDS [BASELINE_BUILD_DIR]]}" && pwd)/bin
MEASURED=${2:-10}
BASELINE=${3:+$(cd "$3" && pwd)/bin}
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../tests/e2e/strtool_lib.sh"
. "$HERE/../tests/support/pulse_server.sh"
WORK=$(mktemp -d /tmp/corvane-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
make_music "$WORK"
# The same music as a plain WAV file for paplay: every segment, repeated past the measured time.
perl -e '
  my ($dir, $seconds) = @ARGV; my $data = "";
  while (length $data < $seconds * 88200) {
    for my $k (0 .. 4) { open(my $f, "<:raw", "$dir/seg_$k.wav") or die; local $/; my $w = <$f>; $data .= substr($w, 44); }
  }
  open(my $o, ">:raw", "$dir/music.wav") or die;
  print $o "RIFF", pack("V", 36 + length $data), "WAVEfmt ", pack("VvvVVvv", 16, 1, 2, 22050, 88200, 4, 16),
    "data", pack("V", length $data), $data;' "$WORK" $((MEASURED + 6))

# TID NAME SWITCHES, one line per thread of the process.
switches() {
  local task
  for task in /proc/"$1"/task/*; do
    awk -v tid="${task##*/}" -v name="$(cat "$task/comm" 2>/dev/null)" \
      '/^voluntary_ctxt_switches/ { v = $2 } /^nonvoluntary_ctxt_switches/ { n = $2 } END { if (v + n) print tid, name, v + n, n }' "$task/status" 2>/dev/null || true
  done
}

# label, pid: wake-ups per second of each thread of a running process and in all; ends it.
measure_pid() {
  local label=$1 pid=$2
  switches "$pid" >"$WORK/before"
  sleep "$MEASURED"
  switches "$pid" >"$WORK/after"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$label"
  awk -v s="$MEASURED" 'NR == FNR { was[$1] = $3; was_n[$1] = $4; next }
    { n = ($3 - was[$1]) / s; i = ($4 - was_n[$1]) / s; total += n; total_i += i
      printf "  %-16s %-8s %7.1f /s  (%5.1f involuntary)\n", $2, $1, n, i }
    END { printf "  %-25s %7.1f /s  (%5.1f involuntary)\n", "all threads", total, total_i }' "$WORK/before" "$WORK/after"
}

# label, command...: the same, after 2 s of warming up.
measure() {
  local label=$1; shift
  "$@" >/dev/null 2>&1 &
  local pid=$!
  sleep 2
  measure_pid "$label" "$pid"
}

# The Stream Player: launchpad on a virtual display, in a folder with the demo's music, its player
# opened as a user opens it (Shift+Ctrl+click on the game dialog), playing for 2 s first.
measure_player() {
  local streams=$BIN/../demo/launcher/streams
  if [ ! -f "$streams/hangar.str" ] || ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
    echo "Stream Player: not measured (needs the demo's music, Xvfb and xdotool)"
    return 0
  fi
  mkdir -p "$WORK/game" && ln -sfn "$streams" "$WORK/game/streams"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/display" 2>/dev/null &
  local xvfb=$! i
  for i in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.05; done
  (cd "$WORK/game" && DISPLAY=":$(cat "$WORK/display")" CORVANE_DRIVES=/dev/null CORVANE_REGISTRY=/dev/null \
    exec "$BIN/launchpad") >/dev/null 2>&1 &
  local pid=$! dialog="" player=""
  export DISPLAY=":$(cat "$WORK/display")"
  for i in $(seq 100); do
    dialog=$(xdotool search --onlyvisible --name '^Corvane 2 Series$' 2>/dev/null | head -n1 || true)
    [ -n "$dialog" ] && break
    sleep 0.1
  done
  xdotool mousemove --window "$dialog" 5 5 keydown shift keydown ctrl click 1 keyup ctrl keyup shift 2>/dev/null || true
  for i in $(seq 50); do
    player=$(xdotool search --onlyvisible --name '^Corvane 2 Series Launcher$' 2>/dev/null | head -n1 || true)
    [ -n "$player" ] && break
    sleep 0.1
  done
  if [ -z "$player" ]; then
    echo "Stream Player: not measured (the player did not open)"
    kill "$pid" 2>/dev/null || true
  else
    sleep 2
    measure_pid "Stream Player (launchpad, libpulse)" "$pid"
  fi
  wait "$pid" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  unset DISPLAY
}

export CORVANE_DEBUG_LOG=/dev/null
unset SDL_AUDIODRIVER CORVANE_SOUND
for PULSE_KIND in $(pulse_kinds); do
  pulse_setup
  pulse_start
  echo "== $PULSE_KIND"
  if [ -n "$BASELINE" ]; then
    measure "strtool play ($BASELINE)" "$BASELINE/strtool" play "$WORK/music.str" --seconds $((MEASURED + 6))
  fi
  measure "strtool play, libpulse ($BIN)" env CORVANE_SOUND=pulse "$BIN/strtool" play "$WORK/music.str" \
    --seconds $((MEASURED + 6))
  measure "strtool play, SDL ($BIN)" env CORVANE_SOUND=sdl SDL_AUDIODRIVER=pulseaudio "$BIN/strtool" play \
    "$WORK/music.str" --seconds $((MEASURED + 6))
  measure_player
  measure "paplay" paplay "$WORK/music.wav"
  if command -v mpv >/dev/null; then
    measure "mpv --no-video" mpv --no-config --no-video --really-quiet --ao=pulse "$WORK/music.wav"
  fi
  pulse_cleanup
done
