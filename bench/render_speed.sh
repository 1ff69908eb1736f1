#!/bin/bash
# How much faster than real time `strtool render` runs: wall time and processor time of rendering
# SECONDS of music (a branch, a level change, the 5-segment test music), best of RUNS, against the
# music's own length. Also the demo's hangar.str when the build has made it.
# Usage: bench/render_speed.sh BUILD_DIR [SECONDS] [RUNS]   (default 60 s, 5 runs)
set -euo pipefail
BUILD=$(cd "${1:?usage: bench/render_speed.sh BUILD_DIR [SECONDS] [RUNS]}" && pwd)
BIN=$BUILD/bin
SECONDS_RENDERED=${2:-60}
RUNS=${3:-5}
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../tests/e2e/strtool_lib.sh"
WORK=$(mktemp -d /tmp/corvane-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
make_music "$WORK"
export CORVANE_DEBUG_LOG=/dev/null

run() { # label, stream file
  local label=$1 file=$2 best="" i times
  local TIMEFORMAT='%R %U %S'
  for i in $(seq "$RUNS"); do
    times=$({ time "$BIN/strtool" render "$file" "$WORK/out.wav" --seconds "$SECONDS_RENDERED" \
      --at 0:branch=5 --at 20:level=60 >/dev/null; } 2>&1)
    best=$(printf '%s\n%s\n' "$best" "$times" | awk 'NF' | sort -n | head -n1)
  done
  echo "$best" | awk -v label="$label" -v s="$SECONDS_RENDERED" '{
    printf "%-14s %d s of music in %.3f s wall (cpu %.3f s): %.0fx real time\n", label, s, $1, $2 + $3, s / $1 }'
}
run "test music" "$WORK/music.str"
[ -f "$BUILD/demo/launcher/streams/hangar.str" ] && run "hangar.str" "$BUILD/demo/launcher/streams/hangar.str"
exit 0
