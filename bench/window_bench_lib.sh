# window_bench_lib.sh -- what the benchmarks of the windows share: a results folder (RESULTS, in
# BENCH_TMP, default /tmp), a virtual display of their own, and the end-to-end tests' helpers over
# BUILD_DIR, all ended and removed on exit. Sourced after BUILD_DIR and HERE are set.
RESULTS=$(mktemp -d "${BENCH_TMP:-/tmp}/corvane-bench.XXXXXX")
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$RESULTS/display" 2>/dev/null &
XVFB=$!
for _ in $(seq 100); do [ -s "$RESULTS/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$RESULTS/display")" BUILD_DIR
. "$HERE/../tests/e2e/lib.sh"
set +eu +o pipefail  # the e2e helpers expect the shell as their tests run it
E2E_PIDS+=("$XVFB")
trap 'e2e_cleanup; rm -rf "$RESULTS"' EXIT
