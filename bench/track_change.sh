#!/bin/bash
# Key to sound: how long a track change (stop, jump to a cue, play, as the Stream Player makes it)
# takes to be heard, measured by bench_track_change over RUNS changes, through each sound backend
# (libpulse, SDL) on a private PulseAudio server and then a private PipeWire.
# Usage: bench/track_change.sh BUILD_DIR [RUNS]   (default 20)
set -euo pipefail
BIN=$(cd "${1:?usage: bench/track_change.sh BUILD_DIR [RUNS]}" && pwd)/bin
RUNS=${2:-20}
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../tests/e2e/strtool_lib.sh"
. "$HERE/../tests/support/pulse_server.sh"
WORK=$(mktemp -d /tmp/corvane-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
make_music "$WORK"
# Cue 5 leads to the last segment, whose samples (at least 15000, halved by the mixer to 7499)
# are louder than any other segment's (at most 12996, halved 6498).
# The bench's own capture is SDL's, on its PulseAudio driver; CORVANE_SOUND picks the backend.
export SDL_AUDIODRIVER=pulseaudio CORVANE_DEBUG_LOG=/dev/null
for PULSE_KIND in $(pulse_kinds); do
  pulse_setup
  pulse_start
  for backend in pulse sdl; do
    echo "== $PULSE_KIND, $backend"
    CORVANE_SOUND=$backend "$BIN/bench_track_change" "$WORK/music.str" 5 7000 "$RUNS"
  done
  pulse_cleanup
done
