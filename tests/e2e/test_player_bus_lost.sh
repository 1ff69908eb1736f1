# The Stream Player without a session bus, and with one that goes away while it plays: it plays,
# steps and leaves as always, and says so in at most one debug line.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/player_lib.sh"
. "$(dirname "$0")/../support/session_bus.sh"
command -v playerctl >/dev/null || fail "playerctl is missing (scripts/deps)"

# Alt+K moves the player from the title track to row 2: the capture holds cue 1's first segments
# after sample FROM; prints where.
next_track_plays() {
  local first
  keys "$PLAYER" alt+k
  first=$(cue_target "$STREAMS/hangar.str" 1)
  expected_samples "$E2E_TMP/next.txt" "$STREAMS/hangar.str" "$first" $((first + 1))
  wait_capture "$E2E_TMP/next.txt" "$1" 30 || fail "after Alt+K the capture does not hold the next track"
}

leave_player() {
  keys "$PLAYER" alt+x
  wait_window_gone "$PLAYER"
  wait_window "Corvane 2 Series" >/dev/null
  running "$lp" || fail "leaving the player ended the launcher"
}

# The address names a bus whose daemon is not there (yet).
export DBUS_SESSION_BUS_ADDRESS="unix:path=$SESSION_BUS_SOCKET"
start_launchpad
lp=$LAST_PID

# No bus: the music plays and the keys step it.
open_player
expected_samples "$E2E_TMP/title.txt" "$STREAMS/hangar.str" 0 1
title_at=$(wait_capture "$E2E_TMP/title.txt" 0 30) || fail "without a bus the title track does not play"
next_track_plays "$title_at" >/dev/null
leave_player

# A bus that goes away under the open player changes nothing for it.
rm -f "$CAPTURE"
start_session_bus
open_player
wait_player_listed yes corvane
stop_session_bus
title_at=$(wait_capture "$E2E_TMP/title.txt" 0 30) || fail "after the bus went away the title track does not play"
next_track_plays "$title_at" >/dev/null
leave_player

# And the next opening, with no bus again, is as the first.
rm -f "$CAPTURE"
open_player
wait_capture "$E2E_TMP/title.txt" 0 30 >/dev/null || fail "a later opening without a bus does not play"
leave_player

lines=$(grep -c "Session bus" "$CORVANE_DEBUG_LOG")
[ "$lines" -le 1 ] || fail "$lines debug lines about the bus: $(grep "Session bus" "$CORVANE_DEBUG_LOG")"
keys "$(wait_window "Corvane 2 Series")" Escape
wait_exit "$lp"
[ "$STATUS" -eq 0 ] || fail "launcher exit status $STATUS"
exit 0
