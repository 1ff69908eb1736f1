# The collection installed under real Wine: a prefix made by wineboot (once, kept in the build
# folder for every run), the record written by Wine's own reg tool into the 32-bit view and saved
# by the server's end; packinst finds it and installs into drive_c. Then a stand-in game of ours
# runs under Wine holding "Corvane 2": launchpad and packinst end silently at their guard, and
# start once it has ended. Skipped, with the reason, where wine cannot run.
. "$(dirname "$0")/wine_lib.sh"

skip() {
  echo "SKIPPED: $*"
  exit 77
}

for tool in wine wineboot wineserver; do
  command -v "$tool" >/dev/null || skip "$tool is missing (scripts/deps installs wine and wine64)"
done
for exe in name_probe_win64.exe stand_in_game_win64.exe; do
  [ -f "$BIN/$exe" ] || skip "no $BIN/$exe: the mingw-w64 cross compiler is missing (scripts/deps)"
done

export WINEPREFIX="$BUILD_DIR/wineprefix" WINEDEBUG=-all
trap 'wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; e2e_cleanup' EXIT

# wineboot takes its time and some 700 MB: one prefix serves every run.
if ! head -n1 "$WINEPREFIX/system.reg" 2>/dev/null | grep -qx 'WINE REGISTRY Version 2'; then
  note "making the Wine prefix $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  if ! WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >"$E2E_TMP/wineboot.log" 2>&1 || ! wineserver -w; then
    skip "wine cannot run here: wineboot -i failed: $(tail -n1 "$E2E_TMP/wineboot.log")"
  fi
fi

# A record of an earlier run goes first, so that this one is Wine's own writing.
KEY='HKLM\Software\Brenlow\CV: Mivosa Saga'
wine reg delete "$KEY" /reg:32 /f >/dev/null 2>&1 || wine cmd /c exit 0 >/dev/null 2>&1 ||
  skip "wine cannot run programs in $WINEPREFIX"
wine reg add "$KEY" /v 'Installed To:' /d 'C:\CORVANE\' /reg:32 /f >/dev/null || fail "reg add failed"
wine reg add "$KEY" /v 'Installed From:' /d 'D:\' /reg:32 /f >/dev/null || fail "reg add failed"
for value in 'Corv 1 Installed=1' 'Corv 2 Installed=1' 'Corv 3 Installed=0' 'Cheater=0'; do
  wine reg add "$KEY" /v "${value%=*}" /t REG_DWORD /d "${value#*=}" /reg:32 /f >/dev/null || fail "reg add failed"
done
# The server writes system.reg when it ends.
wineserver -k; wineserver -w
grep -q '^\[Software\\\\Wow6432Node\\\\Brenlow\\\\CV: Mivosa Saga\]' "$WINEPREFIX/system.reg" ||
  fail "Wine did not save the record under Wow6432Node"
install_game_into "$WINEPREFIX"
install_addon_into "$WINEPREFIX/drive_c/CORVANE/cv2"
note "installed into the prefix's drive_c from the record Wine wrote"

# A game of the collection under Wine: its name lives in the Wine server only.
hold_in_wine "$BIN/stand_in_game_win64.exe" semaphore "Corvane 2"
name_held "Corvane 2" && fail "the stand-in's name is visible as a lock file"

start_launchpad
wait_exit "$LAST_PID"
[ "$STATUS" -eq 0 ] || fail "launchpad beside the game under Wine: status $STATUS"
start_program -C "$ADDON_DIR" packinst
wait_exit "$LAST_PID"
[ "$STATUS" -eq 0 ] || fail "packinst beside the game under Wine: status $STATUS"
for title in "Corvane 2 Series" "$INSTALLER_TITLE" "$REFUSAL_TITLE" Notice; do
  window_exists "$title" && fail "\"$title\" showed while the game ran under Wine"
done
note "launchpad and packinst ended silently while the game ran under Wine"

hold_end
start_launchpad
lp=$LAST_PID
dialog=$(wait_window "Corvane 2 Series")
keys "$dialog" Escape
wait_exit "$lp"
start_program -C "$ADDON_DIR" packinst
pi=$LAST_PID
dialog=$(wait_window "$INSTALLER_TITLE")
window_geometry "$dialog"
click "$dialog" "$(dlu_x 269)" "$(dlu_y 192)"
wait_exit "$pi"
note "both start once the game has ended"
exit 0
