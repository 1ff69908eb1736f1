# The installer's dialog shows centred with its picture; Return installs with the progress group
# on screen; a failed file is reported and the rest goes on; a second install copies everything
# and keeps the first Corv2.exe; Quit ends with 0.
. "$(dirname "$0")/packinst_lib.sh"

# Waits until the list's last file is in place and writable: the install has ended.
wait_installed() {
  local limit; limit=$(deadline 30)
  while before "$limit"; do
    [ -f "$1" ] && [ -n "$(find "$1" -perm -u+w)" ] && return 0
    sleep 0.2
  done
  fail "the install never reached $1"
}

start_packinst
pi=$LAST_PID
dialog=$(wait_window "$INSTALLER_TITLE")
window_geometry "$dialog"
screen_size
[ "$X" -eq $(( (SCREEN_W + 1 - W) >> 1 )) ] || fail "dialog x $X is not centred (width $W of $SCREEN_W)"
[ "$Y" -eq $(( (SCREEN_H + 1 - H) >> 1 )) ] || fail "dialog y $Y is not centred (height $H of $SCREEN_H)"
sleep 0.3
screenshot "$dialog" packinst_dialog.png
picture=$(region_spread "$dialog" "$(dlu_x 20)" "$(dlu_y 20)" "$(dlu_x 120)" "$(dlu_y 160)")
awk -v s="$picture" 'BEGIN { exit !(s > 0.05) }' || fail "the picture area is plain (spread $picture)"
idle=$(bar_spread "$dialog")
awk -v s="$idle" 'BEGIN { exit !(s == 0) }' || fail "the progress group shows before an install"

# A folder in the way of one data file stops that copy, and its message holds the install with
# the progress group on screen.
mkdir "$GAME_CV2/gamedat/warp.pal"
keys "$dialog" Return
box=$(wait_window "copyFiles")
screenshot "$dialog" packinst_installing.png
busy=$(bar_spread "$dialog")
awk -v s="$busy" 'BEGIN { exit !(s > 0) }' || fail "the progress group is not shown while installing"
keys "$box" Return
wait_window_gone "$box"
wait_installed "$GAME_CV2/gamedat/weapons.tbl"
sleep 0.5
window_exists "copyFiles" && fail "more than one copy failed"
window_exists "File not found to _chmod" && fail "the attribute of the folder in the way was not readable"
[ "$(cat "$GAME_CV2/Corv2.exe")" = "Corvane 2 game program (as installed from the collection)" ] ||
  fail "Corv2.exe does not hold the game's own program"
[ "$(bar_spread "$dialog")" = 0 ] || fail "the progress group stays after the install"

# The second install copies all 125 files.
rmdir "$GAME_CV2/gamedat/warp.pal"
rm "$GAME_CV2/gamedat/weapons.tbl"
dialog=$(wait_window "$INSTALLER_TITLE")
keys "$dialog" Return
wait_installed "$GAME_CV2/gamedat/weapons.tbl"
sleep 0.5
for caption in copyFiles "File not found to _chmod" "Tessaline 2 Installation Aborted"; do
  window_exists "$caption" && fail "the second install shows \"$caption\""
done
expect_addon_installed "$ADDON_DIR" "$GAME_CV2" writable
[ "$(cat "$GAME_CV2/Corv2.exe")" = "Corvane 2 game program (as installed from the collection)" ] ||
  fail "the second install replaced Corv2.exe"

click "$dialog" "$(dlu_x 269)" "$(dlu_y 192)"
wait_exit "$pi"
[ "$STATUS" -eq 0 ] || fail "Quit: exit status $STATUS"
exit 0
