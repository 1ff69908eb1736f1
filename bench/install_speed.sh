#!/bin/bash
# The installer against `cp -r` of the same add-on folder, in the same run: from the key that
# starts the install to the list's last file in place (inotify), against cp -r of the add-on
# folder into an empty folder. Cases: 125 files of 1.6 MB, 125 files of 2 KB, and 2 KB files into
# a game folder that already holds 2,000 files (with cp -r into a folder of 2,000 files beside
# it); warm caches, and cold (COLD=1, page cache dropped before each run; needs root).
# ROUNDS interleaved rounds; min / median / max in milliseconds and the medians' ratios.
# Usage: bench/install_speed.sh BUILD_DIR [ROUNDS]   (default 7)
set -euo pipefail
BUILD_DIR=$(cd "${1:?usage: bench/install_speed.sh BUILD_DIR [ROUNDS]}" && pwd)
ROUNDS=${2:-7}
HERE=$(cd "$(dirname "$0")" && pwd)
BENCH_TMP=/var/tmp . "$HERE/window_bench_lib.sh"  # the demo on disk, not in memory
TIMER="$BIN/bench_until_file"

# The demo on disk (not /tmp, which may be memory): add-on files of SIZE bytes.
make_demo() { # DIR SIZE
  "$HERE/../demo/make_installer_demo.sh" "$1" "$BIN" >/dev/null
  if [ "$2" != small ]; then
    chmod u+w "$1/addon"/*
    for f in "$1/addon"/*; do
      case ${f##*/} in install.doc | credits.txt) continue ;; esac
      head -c "$2" /dev/urandom >"$f"
    done
    chmod 0444 "$1/addon"/*
  fi
  mkdir -p "$1/cp"
}
crowd() { # FOLDER: 2,000 files that the add-on does not name
  local i
  for i in $(seq 2000); do printf 'old save %d\n' "$i" >"$1/save$i.dat"; done
}

# Leaves the game folder as before an install: the game's program, no add-on files.
reset_game() { # DEMO
  local game="$1/drive_c/CORVANE/cv2" f
  for f in "$1/addon"/*; do rm -f "$game/${f##*/}" "$game/gamedat/${f##*/}"; done
  printf 'Corvane 2 game program (as installed from the collection)\n' >"$game/cv2.exe"
  rm -rf "$1/cp/addon"
}

drop_caches() { if [ "${COLD:-0}" = 1 ]; then sync; echo 3 >/proc/sys/vm/drop_caches; fi; }

# CASE DEMO: one install, timed into $RESULTS/CASE.packinst
run_packinst() {
  local label=$1 demo=$2 dialog
  reset_game "$demo"
  (cd "$demo/addon" && CORVANE_REGISTRY="$demo/registry.reg" CORVANE_DRIVES="$demo/drives" exec "$BIN/packinst") &
  local pid=$!
  dialog=$(wait_window "CVMS: Tessaline 2 Installer")
  xdotool windowfocus --sync "$dialog" 2>/dev/null || true
  sleep 0.3
  drop_caches
  "$TIMER" "$demo/drive_c/CORVANE/cv2/gamedat/weapons.tbl" --key Return >>"$RESULTS/$label.packinst"
  sleep 0.3
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
}

# CASE DEMO: cp -r of the add-on folder into DEMO/cp, timed into $RESULTS/CASE.cp
run_cp() {
  reset_game "$2"
  drop_caches
  "$TIMER" - cp -r "$2/addon" "$2/cp/" >>"$RESULTS/$1.cp"
}

make_demo "$RESULTS/big" 1600000
make_demo "$RESULTS/small" small
make_demo "$RESULTS/crowded" small
crowd "$RESULTS/crowded/drive_c/CORVANE/cv2/gamedat"
crowd "$RESULTS/crowded/cp"
cases=(big small crowded)
for c in "${cases[@]}"; do run_cp "$c" "$RESULTS/$c"; run_packinst "$c" "$RESULTS/$c"; done  # warm-up
for c in "${cases[@]}"; do : >"$RESULTS/$c.cp"; : >"$RESULTS/$c.packinst"; done
for round in $(seq "$ROUNDS"); do
  for c in "${cases[@]}"; do
    run_cp "$c" "$RESULTS/$c"
    run_packinst "$c" "$RESULTS/$c"
  done
done

stats() { sort -n "$1" | awk '{ v[NR] = $1 } END { printf "%.1f %.1f %.1f\n", v[1], v[int((NR + 1) / 2)], v[NR] }'; }
echo "$([ "${COLD:-0}" = 1 ] && echo cold || echo warm) caches, $ROUNDS rounds, milliseconds"
printf '%-28s %8s %8s %8s %10s\n' "" min median max "/ cp -r"
for c in "${cases[@]}"; do
  read -r _ cp_med _ < <(stats "$RESULTS/$c.cp")
  for who in cp packinst; do
    read -r lo med hi < <(stats "$RESULTS/$c.$who")
    printf '%-28s %8s %8s %8s %10.2f\n' "$c: $who" "$lo" "$med" "$hi" "$(awk -v a="$med" -v b="$cp_med" 'BEGIN { print a / b }')"
  done
done
read -r _ small_med _ < <(stats "$RESULTS/small.packinst")
read -r _ crowded_med _ < <(stats "$RESULTS/crowded.packinst")
printf 'packinst into 2,000 files / into an empty folder: %.2f\n' "$(awk -v a="$crowded_med" -v b="$small_med" 'BEGIN { print a / b }')"
