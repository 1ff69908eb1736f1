#!/bin/bash
# Wake-ups at rest of the programs' windows: the voluntary plus involuntary context switches per
# second of the game dialog (launchpad) and the installer's dialog (packinst) left alone, and of
# the Stream Player's interface thread (the main thread) while it plays; xlogo in the same run.
# ROUNDS interleaved rounds of SECONDS each on a private virtual display; min / median / max.
# VOLUNTARY_ONLY=1 counts only the thread's own waits, leaving out the preemptions that a loaded
# machine adds to a thread that runs at all.
# Usage: bench/ui_wakeups.sh BUILD_DIR [SECONDS [ROUNDS]]   (default 10 s, 3 rounds)
set -euo pipefail
BUILD_DIR=$(cd "${1:?usage: bench/ui_wakeups.sh BUILD_DIR [SECONDS [ROUNDS]]}" && pwd)
MEASURED=${2:-10}
ROUNDS=${3:-3}
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/window_bench_lib.sh"
. "$HERE/../tests/e2e/player_lib.sh"
export SDL_AUDIODRIVER=dummy CORVANE_DEBUG_LOG=/dev/null
DEMO_DIR="$E2E_TMP/demo"
"$HERE/../demo/make_installer_demo.sh" "$DEMO_DIR" "$BIN" >/dev/null

# Switches of one thread (TID), or of all threads of PID when TID is empty.
switches() {
  local pid=$1 tid=${2:-} task total=0 v n
  for task in /proc/"$pid"/task/${tid:-*}; do
    v=$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$task/status" 2>/dev/null || echo 0)
    n=$(awk '/^nonvoluntary_ctxt_switches/ { print $2 }' "$task/status" 2>/dev/null || echo 0)
    total=$((total + ${v:-0} + ${n:-0}))
    [ -n "${VOLUNTARY_ONLY:-}" ] && total=$((total - ${n:-0}))
  done
  echo "$total"
}

# LABEL PID [TID]: wake-ups per second over the measured time, appended to the label's file.
measure() {
  local label=$1 pid=$2 tid=${3:-} a b
  sleep 2
  a=$(switches "$pid" "$tid")
  sleep "$MEASURED"
  b=$(switches "$pid" "$tid")
  awk -v a="$a" -v b="$b" -v s="$MEASURED" 'BEGIN { printf "%.2f\n", (b - a) / s }' >>"$RESULTS/$label"
}

stop() { kill "$1" 2>/dev/null; wait "$1" 2>/dev/null || true; }

for round in $(seq "$ROUNDS"); do
  xlogo & pid=$!
  measure xlogo "$pid"; stop "$pid"

  start_launchpad; pid=$LAST_PID
  wait_window "Corvane 2 Series" >/dev/null
  measure game_dialog "$pid"
  open_player
  measure player_ui_thread "$pid" "$pid"
  measure player_all_threads "$pid"
  stop "$pid"

  (cd "$DEMO_DIR/addon" && CORVANE_REGISTRY="$DEMO_DIR/registry.reg" CORVANE_DRIVES="$DEMO_DIR/drives" \
    exec "$BIN/packinst") & pid=$!
  wait_window "CVMS: Tessaline 2 Installer" >/dev/null
  measure installer_dialog "$pid"; stop "$pid"
done

printf '%-20s %8s %8s %8s   (wake-ups per second, %s rounds of %s s)\n' "" min median max "$ROUNDS" "$MEASURED"
for label in xlogo game_dialog installer_dialog player_ui_thread player_all_threads; do
  sort -n "$RESULTS/$label" | awk -v l="$label" '{ v[NR] = $1 } END { printf "%-20s %8.2f %8.2f %8.2f\n", l, v[1], v[int((NR + 1) / 2)], v[NR] }'
done
