# An install killed in the middle of a large copy leaves no stray file in the game's folders and
# no half-written file; the next install then copies everything.
. "$(dirname "$0")/packinst_lib.sh"

# The third file of the list is large, so that the kill falls inside its copy.
big="$ADDON_DIR/tempglob.000"
truncate -s 256M "$big"
chmod 0444 "$big"

start_packinst
pi=$LAST_PID
dialog=$(wait_window "$INSTALLER_TITLE")
window_geometry "$dialog"
click "$dialog" "$(dlu_x 227)" "$(dlu_y 37)"
# ts2.exe, the second file, is in place: the large copy runs.
limit=$(deadline 30)
until [ -e "$GAME_CV2/ts2.exe" ] || ! before "$limit"; do sleep 0.01; done
[ -e "$GAME_CV2/ts2.exe" ] || fail "the install never started"
kill -KILL "$pi"
wait "$pi" 2>/dev/null

stray=$(find "$GAME_CV2" -name '.corvane-copy-*')
[ -z "$stray" ] || fail "the killed copy left: $stray"
if [ -e "$GAME_CV2/gamedat/tempglob.000" ]; then
  [ "$(stat -c %s "$GAME_CV2/gamedat/tempglob.000")" -eq "$(stat -c %s "$big")" ] ||
    fail "tempglob.000 is half written"
fi

start_packinst
pi=$LAST_PID
keys "$(wait_window "$INSTALLER_TITLE")" Return
limit=$(deadline 60)
until [ -n "$(find "$GAME_CV2/gamedat/weapons.tbl" -perm -u+w 2>/dev/null)" ] || ! before "$limit"; do
  sleep 0.2
done
for f in "$ADDON_DIR"/*; do
  name=$(basename "$f")
  case "$name" in install.doc|credits.txt) continue ;; esac
  case "$name" in cv2.exe|ts2.exe) dest="$GAME_CV2/$name" ;; *) dest="$GAME_CV2/gamedat/$name" ;; esac
  cmp -s "$f" "$dest" || fail "$name was not installed by the second run"
done
stray=$(find "$GAME_CV2" -name '.corvane-copy-*')
[ -z "$stray" ] || fail "the second run left: $stray"
keys "$(wait_window "$INSTALLER_TITLE")" Escape
wait_exit "$pi"
exit 0
