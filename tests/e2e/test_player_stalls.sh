# The Stream Player with everything outside stalled at once: a session bus whose daemon is stopped,
# a CD-ROM drive on a share that never answers, and the disc with the music on the next drive,
# named by a 300-character path. The music starts from that drive within seconds, the bus's
# absence is said once, and the keys answer as ever.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/player_lib.sh"
. "$(dirname "$0")/fault_lib.sh"
. "$(dirname "$0")/../support/session_bus.sh"

# The music only on the CD drives: nothing beside the game to fall back on.
rm "$GAME_DIR/streams"
disc="$E2E_TMP/disc"
while [ ${#disc} -lt 300 ]; do disc="$disc/$(printf 'd%.0s' $(seq 40))"; done
mkdir -p "$disc/cv1"
ln -s "$STREAMS" "$disc/cv1/streams"
stall_start "$E2E_TMP/share"
printf '[d]\ntype = cdrom\npath = %s\n[e]\ntype = cdrom\npath = %s\n' "$E2E_TMP/share" "$disc" >"$CORVANE_DRIVES"

start_session_bus
# A stopped daemon keeps a TERM pending: it goes on first at the clean-up, to take it.
trap 'kill -CONT "$SESSION_BUS_PID" 2>/dev/null; e2e_cleanup' EXIT
kill -STOP "$SESSION_BUS_PID"

start_launchpad
lp=$LAST_PID
expected_samples "$E2E_TMP/title.txt" "$STREAMS/hangar.str" 0 1
started=$(now)
open_player
# A wait on the stopped bus or on the share lasts as long as they do: a busy machine takes a few
# seconds to start the music, a wait would take for ever.
limit=$(deadline 15)
until capture_offset "$E2E_TMP/title.txt" 0 >/dev/null 2>&1; do
  before "$limit" || fail "no music within 15 s of the gesture"
  sleep 0.2
done
note "music after $(awk -v a="$(now)" -v b="$started" 'BEGIN { printf "%.1f", a - b }') s"
keys "$PLAYER" alt+x
wait_window_gone "$PLAYER"
dialog=$(wait_window "Corvane 2 Series")
keys "$dialog" Escape
wait_window_gone "$dialog"
# The first look into the share still waits in the kernel, which holds the process's end until
# the share answers or goes: here it goes.
kill -KILL "$STALL_PID"
wait_exit "$lp"
[ "$STATUS" -eq 0 ] || fail "launcher exit status $STATUS"
grep "Session bus" "$CORVANE_DEBUG_LOG" | grep -q "none answers" || fail "the bus's absence was not said"
lines=$(grep -c "Session bus" "$CORVANE_DEBUG_LOG")
[ "$lines" -eq 1 ] || fail "$lines debug lines about the bus"
exit 0
