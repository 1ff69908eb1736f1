#!/bin/bash
# The engine's cost while it plays: process CPU time of `strtool play` on SDL's dummy driver, as
# a share of the wall time, for plain playback and for playback with a 1 MiB sub-file read.
# Usage: bench/streamer_cpu.sh BUILD_DIR [SECONDS]   (default 30 s per run)
set -euo pipefail
BIN=$(cd "${1:?usage: bench/streamer_cpu.sh BUILD_DIR [SECONDS]}" && pwd)/bin
SECONDS_PLAYED=${2:-30}
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../tests/e2e/strtool_lib.sh"
WORK=$(mktemp -d /tmp/corvane-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
make_music "$WORK"

export SDL_AUDIODRIVER=dummy CORVANE_DEBUG_LOG=/dev/null
run() { # label, extra arguments
  local label=$1; shift
  local TIMEFORMAT='%U %S %R' times
  times=$({ time "$BIN/strtool" play "$WORK/music.str" --seconds "$SECONDS_PLAYED" "$@" >/dev/null 2>&1; } 2>&1)
  echo "$times" | awk -v label="$label" '{ cpu = $1 + $2; printf "%-28s cpu %.3f s (user %.3f, sys %.3f) over %.2f s wall: %.2f%%\n", label, cpu, $1, $2, $3, 100 * cpu / $3 }'
}
run "play"
run "play + 1 MiB sub-file read" --read big.bin
