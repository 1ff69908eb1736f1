# test_strtool_no_sound_server.sh -- strtool play while no sound server runs: it plays on silently,
# the terminal gets nothing (none of the "ALSA lib ..." lines of the sound library's fallback
# driver), and the debug log the one warning of the missing device.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/strtool_lib.sh"

make_music "$E2E_TMP" || fail "strtool build failed"
cd "$E2E_TMP"
# The backend is chosen as on a desktop whose server is away: SDL, with every driver it tries.
unset SDL_AUDIODRIVER CORVANE_SOUND
export PULSE_SERVER="unix:$E2E_TMP/no-server" CORVANE_DEBUG_LOG="$E2E_TMP/debug.log"

"$BIN/strtool" play music.str --seconds 2 >play.out 2>play.err || fail "strtool play failed: $(cat play.err)"
[ ! -s play.err ] || fail "the terminal got: $(head -n 3 play.err)"
warnings=$(grep -c 'Failed to init directsound' debug.log)
[ "$warnings" -eq 1 ] || fail "$warnings warnings for the missing device: $(cat debug.log)"
