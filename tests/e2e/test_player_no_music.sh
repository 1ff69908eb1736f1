# The Stream Player without music: with no disc and no streams folder, opening it shows the "HEY"
# box at once; after OK the dialog returns and the launcher goes on. Standard error and the debug
# log say once where the music was looked for: the CD-ROM letters and the folder.
. "$(dirname "$0")/lib.sh"

export CORVANE_DEBUG_LOG="$E2E_TMP/debug.log"
mkdir "$E2E_TMP/empty-disc"
printf '[d]\ntype = cdrom\npath = %s\n' "$E2E_TMP/empty-disc" >"$CORVANE_DRIVES"
start_launchpad 2>"$E2E_TMP/err"
lp=$LAST_PID
dialog=$(wait_window "Corvane 2 Series")
click "$dialog" 5 5 shift ctrl
box=$(wait_window "HEY")
screenshot "$box" player_no_music.png
keys "$box" Return
wait_window_gone "$box"
dialog=$(wait_window "Corvane 2 Series")
window_exists "Corvane 2 Series Launcher" && fail "the player window stayed after the box"
running "$lp" || fail "the launcher ended after the box"

keys "$dialog" Escape
wait_exit "$lp"
[ "$STATUS" -eq 0 ] || fail "launcher exit status $STATUS"
said=$(grep '^launchpad: the music' "$E2E_TMP/err")
[ "$(printf '%s\n' "$said" | wc -l)" -eq 1 ] || fail "the missing music was not said once: $(cat "$E2E_TMP/err")"
[[ $said == 'launchpad: the music was not found: looked for \cv1\streams\ on the CD-ROM drives d:, then the folder '*'\streams\; '* ]] ||
  fail "the missing music was said otherwise: $said"
grep -qxF "$said" "$E2E_TMP/debug.log" || fail "the debug log does not hold: $said"
note "$said"
exit 0
