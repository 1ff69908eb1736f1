# packinst.exe under Wine reads the installation record that Wine's own reg tool wrote into the
# 32-bit view, through the registry API, shows its help file in Notepad and installs the add-on
# into drive_c: the same files as the Linux build installs.
. "$(dirname "$0")/windows_lib.sh"

DEMO_DIR="$E2E_TMP/installer demo"
"$REPO_DIR/demo/make_installer_demo.sh" "$DEMO_DIR" "$BIN" >/dev/null || fail "the installer demo was not made"
ADDON_DIR="$DEMO_DIR/addon"
GAME_CV2="$WINEPREFIX/drive_c/CORVANE/cv2"
rm -rf "$WINEPREFIX/drive_c/CORVANE"
mkdir -p "$GAME_CV2/gamedat"
printf 'Corvane 2 game program (as installed under Wine)\n' >"$GAME_CV2/cv2.exe"

KEY='HKLM\Software\Brenlow\CV: Mivosa Saga'
wine reg delete "$KEY" /reg:32 /f >/dev/null 2>&1
wine reg add "$KEY" /v 'Installed To:' /d 'C:\CORVANE\' /reg:32 /f >/dev/null || fail "reg add failed"
wine reg add "$KEY" /v 'Installed From:' /d 'D:\' /reg:32 /f >/dev/null || fail "reg add failed"
for value in 'Corv 1 Installed=1' 'Corv 2 Installed=1' 'Corv 3 Installed=0' 'Cheater=0'; do
  wine reg add "$KEY" /v "${value%=*}" /t REG_DWORD /d "${value#*=}" /reg:32 /f >/dev/null || fail "reg add failed"
done

start_exe -C "$ADDON_DIR" packinst.exe
pi=$LAST_PID
dialog=$(wait_window "$INSTALLER_TITLE" 60)
screenshot "$dialog" windows_installer.png
window_geometry "$dialog"
# "View Help File" shows install.doc in Windows' own editor while the dialog is hidden.
click "$dialog" "$(dlu_x 227)" "$(dlu_y 90)"
editor=$(wait_window "install.doc - Notepad")
wait_window_gone "$dialog"
close_window "$editor"
wait_window_gone "$editor"
dialog=$(wait_window "$INSTALLER_TITLE")
window_geometry "$dialog"
click "$dialog" "$(dlu_x 227)" "$(dlu_y 37)"
limit=$(deadline 60)
until [ -f "$GAME_CV2/gamedat/weapons.tbl" ] && [ -n "$(find "$GAME_CV2/gamedat/weapons.tbl" -perm -u+w)" ]; do
  before "$limit" || fail "the install never reached weapons.tbl"
  sleep 0.3
done
sleep 1
expect_addon_installed "$ADDON_DIR" "$GAME_CV2"
note "125 files installed into the prefix's drive_c"
keys "$dialog" Escape
wait_exit "$pi"
[ "$STATUS" -eq 0 ] || fail "packinst.exe: exit status $STATUS"
wine reg delete "$KEY" /reg:32 /f >/dev/null 2>&1
rm -rf "$WINEPREFIX/drive_c/CORVANE"
exit 0
