#!/bin/bash
# The engine for a long time on SDL's dummy driver, driven as the Stream Player drives it (a new
# track every few seconds, the other stream file every second track, a 1 MiB sub-file read every
# fourth): resident memory, open descriptors, threads and stream-slot underruns sampled each
# minute, printed as a table, plotted to soak.png (gnuplot) and judged in one line: flat or growing.
# Not part of the test suites.
#
# Usage: bench/soak.sh [MINUTES] [OUT_DIR]   (default 60 minutes, OUT_DIR build/soak)
#   BUILD_DIR (default build) is the build folder whose strtool and bench_soak it builds and runs;
#   TRACK_SECONDS (default 5) how long each track plays.
# Flat: resident memory at the end within 2 MiB (or 2 %) of the minute-2 sample, once the first
# tracks have warmed the allocator up, and descriptors and threads at the end as at minute 1.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
MINUTES=${1:-60}
OUT=$(mkdir -p "${2:-$ROOT/build/soak}" && cd "${2:-$ROOT/build/soak}" && pwd)
BUILD=${BUILD_DIR:-$ROOT/build}
TRACK_SECONDS=${TRACK_SECONDS:-5}

"$ROOT/scripts/deps"
[ -f "$BUILD/CMakeCache.txt" ] || cmake -S "$ROOT" -B "$BUILD" >/dev/null
cmake --build "$BUILD" --target strtool bench_soak >/dev/null
BIN="$BUILD/bin"
. "$ROOT/tests/e2e/strtool_lib.sh"
WORK=$(mktemp -d /tmp/corvane-soak.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
make_music "$WORK"
cp "$WORK/music.str" "$WORK/other.str"

rm -f "$OUT/debug.log"
echo "soak: $MINUTES minutes, a track every $TRACK_SECONDS s, samples in $OUT/samples.txt"
SDL_AUDIODRIVER=dummy CORVANE_DEBUG_LOG="$OUT/debug.log" \
  "$BIN/bench_soak" "$MINUTES" "$TRACK_SECONDS" "$WORK/music.str" "$WORK/other.str" big.bin >"$OUT/samples.txt"

{
  printf '%6s %10s %11s %7s %9s\n' minute rss_kib descriptors threads underruns
  awk '{ printf "%6d %10d %11d %7d %9d\n", $1, $2, $3, $4, $5 }' "$OUT/samples.txt"
} | tee "$OUT/table.txt"

verdict=$(awk '
  { rss[$1] = $2; fd[$1] = $3; th[$1] = $4; under = $5; last = $1 }
  END {
    base = (2 in rss) ? 2 : last
    grown = rss[last] - rss[base]
    limit = rss[base] * 0.02; if (limit < 2048) limit = 2048
    flat = grown <= limit && fd[last] <= fd[(1 in fd) ? 1 : 0] && th[last] <= th[(1 in th) ? 1 : 0]
    printf "%s: memory %+d KiB from minute %d to %d, descriptors %d to %d, threads %d to %d, %d underruns\n",
      flat ? "flat" : "growing", grown, base, last, fd[(1 in fd) ? 1 : 0], fd[last], th[(1 in th) ? 1 : 0],
      th[last], under
  }' "$OUT/samples.txt")
warnings=$(grep -c '^Warning' "$OUT/debug.log" || true)
echo "verdict: $verdict; $warnings engine warnings (debug.log)" | tee "$OUT/verdict.txt"

# gnuplot is needed here only: installed on demand, like the suites' own packages.
if ! command -v gnuplot >/dev/null; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get install -y -qq --no-install-recommends gnuplot-nox >/dev/null 2>&1 ||
    echo "soak: gnuplot is missing and could not be installed; no plot" >&2
fi
if command -v gnuplot >/dev/null; then
  gnuplot 2>"$OUT/gnuplot.log" <<PLOT
set terminal png size 1000,700
set output "$OUT/soak.png"
set multiplot layout 2,2 title "Engine soak: $MINUTES minutes, $verdict" font ",10"
set xlabel "minute"
set yrange [0:1<*]
set offsets 0, 0, graph 0.1, 0
set grid
set key off
set title "resident memory (KiB)"
plot "$OUT/samples.txt" using 1:2 with linespoints
set title "open descriptors"
plot "$OUT/samples.txt" using 1:3 with linespoints
set title "threads"
plot "$OUT/samples.txt" using 1:4 with linespoints
set title "underruns (total)"
plot "$OUT/samples.txt" using 1:5 with linespoints
unset multiplot
PLOT
  echo "plot: $OUT/soak.png"
fi
