# test_sound_server.sh -- strtool play on a real sound server (a private PulseAudio, then a private
# PipeWire) that goes away and comes back, or comes late: the music is heard again after the
# server's return (how soon is noted), the process stays quiet while it is away, one warning tells
# of the outage, and play ends with 0.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/strtool_lib.sh"
. "$(dirname "$0")/../support/pulse_server.sh"

KINDS=$(pulse_kinds)
[ -n "$KINDS" ] && command -v parec >/dev/null ||
  { echo "skipped: neither pulseaudio nor pipewire-pulse is installed, or pulseaudio-utils is missing"; exit 77; }
make_music "$E2E_TMP" || fail "strtool build failed"
cd "$E2E_TMP"
# The backend is chosen as it would be on a desktop.
unset SDL_AUDIODRIVER CORVANE_SOUND
export CORVANE_DEBUG_LOG="$E2E_TMP/debug.log"

# CPU time (user + system) of a process in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# music_back LABEL: records from the server's (re)start; fails unless music is heard.
music_back() {
  pulse_hear "$E2E_TMP/$1.raw" || fail "$PULSE_KIND, $1: the music never came back after the server started"
  note "$PULSE_KIND, $1: music $PULSE_HEARD_AT s after the server started"
}

outages() {
  pulse_setup || fail "no private $PULSE_KIND server"
  : >debug.log

  # The server killed mid-play and started again a second later, twice; the second time it stays
  # away 3 s while the process's CPU time is measured.
  pulse_start || fail "the server did not start"
  "$BIN/strtool" play music.str --seconds 16 >play.out 2>play.err &
  play=$!
  pulse_hear "$E2E_TMP/before.raw" || fail "$PULSE_KIND: the music never came before the outage"
  pulse_kill
  sleep 1
  pulse_start || fail "the server did not start again"
  music_back "restart"

  pulse_kill
  sleep 0.5
  ticks=$(cpu_ticks "$play")
  sleep 3
  ticks=$(( $(cpu_ticks "$play") - ticks ))
  hz=$(getconf CLK_TCK)
  awk -v t="$ticks" -v hz="$hz" 'BEGIN { exit !(t / hz / 3 < 0.05) }' ||
    fail "strtool play used $ticks ticks of $hz/s in 3 s while the server was away"
  note "while the server was away: $ticks ticks of CPU in 3 s"
  pulse_start || fail "the server did not start a third time"
  music_back "second_restart"

  wait "$play" || fail "strtool play ended with $?: $(cat play.err)"
  warnings=$(grep -c '^Warning \[dsp/mixer' debug.log)
  [ "$warnings" -eq 2 ] || fail "$warnings mixer warnings for two outages: $(cat debug.log)"
  [ "$(grep -c '^sound device back after' debug.log)" -eq 2 ] || fail "no line for each return: $(cat debug.log)"
  grep -q '^sound driver: .*\[pulse\]$' debug.log || fail "$PULSE_KIND: not played through libpulse: $(cat debug.log)"
  note "two outages: $(grep '^sound device back' debug.log | tr '\n' ';')"

  # No server when play starts; one appears 2 s later.
  pulse_kill
  : >debug.log
  "$BIN/strtool" play music.str --seconds 6 >late.out 2>late.err &
  play=$!
  sleep 2
  pulse_start || fail "the late server did not start"
  music_back "late"
  wait "$play" || fail "strtool play with a late server ended with $?: $(cat late.err)"
  grep -q 'Failed to init directsound' debug.log || fail "no warning for the missing device: $(cat debug.log)"
  grep -q '^ALSA lib' late.err && fail "the sound library's fallback driver wrote on the terminal: $(head -n 3 late.err)"
  note "late server: $(grep '^sound device back' debug.log)"
  pulse_cleanup
}

for PULSE_KIND in $KINDS; do outages; done
echo "$KINDS" | grep -qx pipewire || note "PipeWire is not installed: the outages ran on PulseAudio alone"

