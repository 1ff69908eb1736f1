#!/bin/bash
# Start-up to the first mapped window of launchpad and packinst, against xlogo and a minimal FLTK
# window (one label in the dialogs' font) in the same run: ROUNDS interleaved rounds on a private
# virtual display, min / median / max in milliseconds and each median's ratio to the anchors'.
# COLD=1 drops the page cache before each start (needs root).
# Usage: bench/startup.sh BUILD_DIR [ROUNDS]   (default 15)
set -euo pipefail
BUILD=$(cd "${1:?usage: bench/startup.sh BUILD_DIR [ROUNDS]}" && pwd)
BIN=$BUILD/bin
ROUNDS=${2:-15}
WORK=$(mktemp -d /tmp/corvane-bench.XXXXXX)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/display" 2>/dev/null &
XVFB=$!
trap 'kill $XVFB 2>/dev/null; wait $XVFB 2>/dev/null; rm -rf "$WORK"' EXIT
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$WORK/display")"

# The programs' private world: an empty games folder, the installer demo's add-on folder.
export XDG_RUNTIME_DIR="$WORK/run" XDG_CONFIG_HOME="$WORK/config" WINEPREFIX="$WORK/no-prefix"
export CORVANE_DRIVES="$WORK/drives" CORVANE_REGISTRY="$WORK/demo/registry.reg" SDL_AUDIODRIVER=dummy
unset DBUS_SESSION_BUS_ADDRESS CORVANE_SCALE
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$WORK/game"
"$(dirname "$0")/../demo/make_installer_demo.sh" "$WORK/demo" "$BIN" >/dev/null
cp "$WORK/demo/drives" "$CORVANE_DRIVES"

declare -A runs=(
  [xlogo]="xlogo"
  [fltk]="$BIN/bench_fltk_window"
  [launchpad]="$BIN/launchpad"
  [packinst]="$BIN/packinst"
)
order=(xlogo fltk launchpad packinst)
dirs=([0]="$WORK/game" [1]="$WORK/game" [2]="$WORK/game" [3]="$WORK/demo/addon")
for round in $(seq "$ROUNDS"); do
  for i in "${!order[@]}"; do
    name=${order[$i]}
    [ "${COLD:-0}" = 1 ] && { sync; echo 3 >/proc/sys/vm/drop_caches; }
    (cd "${dirs[$i]}" && "$BIN/bench_first_map" ${runs[$name]}) >>"$WORK/$name"
    sleep 0.2
  done
done

stats() { sort -n "$WORK/$1" | awk '{ v[NR] = $1 } END { printf "%.1f %.1f %.1f\n", v[1], v[int((NR + 1) / 2)], v[NR] }'; }
read -r _ xlogo_med _ < <(stats xlogo)
read -r _ fltk_med _ < <(stats fltk)
printf '%-10s %8s %8s %8s %10s %10s\n' program min median max "/ xlogo" "/ FLTK"
for name in "${order[@]}"; do
  read -r lo med hi < <(stats "$name")
  printf '%-10s %8s %8s %8s %10.2f %10.2f\n' "$name" "$lo" "$med" "$hi" \
    "$(awk -v a="$med" -v b="$xlogo_med" 'BEGIN { print a / b }')" \
    "$(awk -v a="$med" -v b="$fltk_med" 'BEGIN { print a / b }')"
done
