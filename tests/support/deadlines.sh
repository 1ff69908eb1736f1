# deadlines.sh -- the deadlines of the end-to-end tests' waits, sourced by bash scripts (lib.sh,
# pulse_server.sh, tests/e2e/run). A wait is for something that must happen (a window, a file, a
# line in a log): its deadline is generous and only tells that it never came, never that it was
# slow; speed is the benchmarks' to measure. E2E_SLOW, a factor (1 unless set), stretches every
# deadline and time limit on a slow or busy machine: E2E_SLOW=3 tests/e2e/run build.

E2E_SLOW=${E2E_SLOW:-1}
if ! [[ $E2E_SLOW =~ ^[0-9]+([.][0-9]+)?$ ]] || ! awk -v k="$E2E_SLOW" 'BEGIN { exit !(k > 0) }'; then
  echo "E2E_SLOW is a factor for every deadline of the tests, a number above 0 (say 2), not \"$E2E_SLOW\"" >&2
  exit 2
fi
export E2E_SLOW

# SECONDS times E2E_SLOW, in whole seconds: a time limit for timeout(1) and the messages.
slowed() { awk -v s="$1" -v k="$E2E_SLOW" 'BEGIN { t = s * k; printf "%d", t == int(t) ? t : int(t) + 1 }'; }

# Seconds since the epoch with fractions.
now() { date +%s.%N; }
# The moment SECONDS (times E2E_SLOW) from now.
deadline() { awk -v a="$(now)" -v s="$1" -v k="$E2E_SLOW" 'BEGIN { printf "%.3f", a + s * k }'; }
# True while a deadline has not come.
before() { awk -v a="$(now)" -v b="$1" 'BEGIN { exit !(a < b) }'; }
