# test_player_sound_server.sh -- the Stream Player on a real sound server (a private PulseAudio,
# then a private PipeWire) that is killed and started again a second later: the music comes back
# (how soon is noted), the window still answers Alt+K and Alt+X; leaving the player while the
# server is away does not wait for it; the launcher ends with 0.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/../support/pulse_server.sh"

KINDS=$(pulse_kinds)
[ -n "$KINDS" ] && command -v parec >/dev/null ||
  { echo "skipped: neither pulseaudio nor pipewire-pulse is installed, or pulseaudio-utils is missing"; exit 77; }
STREAMS="$BUILD_DIR/demo/launcher/streams"
[ -f "$STREAMS/hangar.str" ] || fail "no demo music in $STREAMS (the demo target builds it)"
ln -s "$STREAMS" "$GAME_DIR/streams"
unset SDL_AUDIODRIVER CORVANE_SOUND
export CORVANE_DEBUG_LOG="$E2E_TMP/debug.log"

# heard LABEL: records from now; fails unless music is heard. HEARD_AT: when, in seconds after the
# server's latest start.
heard() {
  pulse_hear "$E2E_TMP/$1.raw" || fail "$PULSE_KIND, $1: the music never came"
  HEARD_AT=$PULSE_HEARD_AT
}

open_player() {
  local dialog
  dialog=$(wait_window "Corvane 2 Series")
  click "$dialog" 5 5 shift ctrl
  PLAYER=$(wait_window "Corvane 2 Series Launcher")
}

player_outage() {
  pulse_setup || fail "no private $PULSE_KIND server"
  : >"$CORVANE_DEBUG_LOG"
  pulse_start || fail "the server did not start"
  start_launchpad
  lp=$LAST_PID
  open_player
  sleep 1
  heard "playing"

  pulse_kill
  sleep 1
  pulse_start || fail "the server did not start again"
  heard "restarted"
  note "$PULSE_KIND: music again $HEARD_AT s after the server started"

  # The window answers: Alt+K changes the track (the music goes on), Alt+X leaves the player.
  keys "$PLAYER" alt+k
  heard "next_track"
  keys "$PLAYER" alt+x
  wait_window_gone "$PLAYER"
  running "$lp" || fail "leaving the player ended the launcher"

  # Leaving the player while the server is away: the engine stops without waiting for the lost
  # server (10 s is far beyond what a busy machine adds).
  open_player
  sleep 1
  pulse_kill
  sleep 0.3
  limit=$(deadline 10)
  keys "$PLAYER" alt+x
  wait_window_gone "$PLAYER"
  before "$limit" || fail "leaving the player waited over $(slowed 10) s for the server that was away"
  dialog=$(wait_window "Corvane 2 Series")
  keys "$dialog" Escape
  wait_exit "$lp"
  [ "$STATUS" -eq 0 ] || fail "launcher exit status $STATUS"
  outages=$(grep -c '^sound device back after' "$CORVANE_DEBUG_LOG")
  [ "$outages" -eq 1 ] || fail "$outages lines for the device's return: $(cat "$CORVANE_DEBUG_LOG")"
  grep -q '^sound driver: .*\[pulse\]$' "$CORVANE_DEBUG_LOG" || fail "$PULSE_KIND: not played through libpulse"
  pulse_cleanup
}

for PULSE_KIND in $KINDS; do player_outage; done
exit 0
