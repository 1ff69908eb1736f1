# session_bus.sh -- a private session bus for the end-to-end tests: Debian's dbus-daemon with the
# session configuration, listening in the test's private folder. Sourced after tests/e2e/lib.sh,
# whose cleanup stops it with the test's other processes.

SESSION_BUS_SOCKET="$E2E_TMP/session-bus"
# A Unix socket's address holds 107 bytes; E2E_TMP is a short folder of /tmp.
[ "${#SESSION_BUS_SOCKET}" -lt 108 ] ||
  fail "$SESSION_BUS_SOCKET is too long for a Unix socket's address: make E2E_TMP (tests/e2e/lib.sh) shorter"

# Starts the bus and exports its address; sets SESSION_BUS_PID.
start_session_bus() {
  command -v dbus-daemon >/dev/null || fail "dbus-daemon is missing (scripts/deps)"
  local ready="$E2E_TMP/session-bus.address"
  : >"$ready"
  dbus-daemon --session --nofork --nopidfile --address="unix:path=$SESSION_BUS_SOCKET" \
    --print-address=3 3>"$ready" 2>>"$E2E_TMP/session-bus.log" &
  SESSION_BUS_PID=$!
  E2E_PIDS+=("$SESSION_BUS_PID")
  local limit; limit=$(deadline 30)
  while before "$limit" && [ ! -s "$ready" ]; do sleep 0.05; done
  [ -s "$ready" ] || fail "the private session bus never came up: $(tail -n 3 "$E2E_TMP/session-bus.log")"
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$SESSION_BUS_SOCKET"
}

# Ends the bus as a crashing daemon would end, under the clients' feet.
stop_session_bus() {
  kill -KILL "$SESSION_BUS_PID" 2>/dev/null
  wait "$SESSION_BUS_PID" 2>/dev/null
  rm -f "$SESSION_BUS_SOCKET"
}
