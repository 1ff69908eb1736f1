# While a game of the collection holds "Corvane 2" in the same Wine server, as a semaphore or as
# a mutex, launchpad.exe and packinst.exe end silently with 0; once it ends, both start.
. "$(dirname "$0")/windows_lib.sh"

mkdir -p "$E2E_TMP/addon"
for kind in semaphore mutex; do
  hold_in_wine "$BIN/stand_in_game.exe" "$kind" "Corvane 2"
  start_exe launchpad.exe
  wait_exit "$LAST_PID"
  [ "$STATUS" -eq 0 ] || fail "launchpad.exe beside the game's $kind: status $STATUS"
  start_exe -C "$E2E_TMP/addon" packinst.exe
  wait_exit "$LAST_PID"
  [ "$STATUS" -eq 0 ] || fail "packinst.exe beside the game's $kind: status $STATUS"
  for title in "Corvane 2 Series" "$INSTALLER_TITLE" Notice; do
    window_exists "$title" && fail "\"$title\" showed while the game held its $kind"
  done
  hold_end
done
note "both ended silently beside the game"

start_exe launchpad.exe
lp=$LAST_PID
dialog=$(wait_window "Corvane 2 Series" 60)
keys "$dialog" Escape
wait_exit "$lp"
[ "$STATUS" -eq 0 ] || fail "launchpad.exe after the game: status $STATUS"
exit 0
