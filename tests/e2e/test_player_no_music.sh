# The Stream Player without music: with no disc and no streams folder, opening it shows the "HEY"
# box at once; after OK the dialog returns and the launcher goes on.
. "$(dirname "$0")/lib.sh"

export CORVANE_DEBUG_LOG="$E2E_TMP/debug.log"
start_launchpad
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
exit 0
