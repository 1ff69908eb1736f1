# The Windows installer package under Wine: scripts/msi packs the build's two programs,
# `msiexec /i PKG /qn` installs them under Program Files\Corvane with a Start-menu shortcut and an
# Add/Remove Programs entry, the shortcut starts the launcher, and `msiexec /x PKG /qn` leaves
# none of it behind.
. "$(dirname "$0")/windows_lib.sh"

command -v wixl >/dev/null || skip "wixl is missing (scripts/deps installs it)"
msi=$("$REPO_DIR/scripts/msi" "$BUILD_DIR" "$E2E_TMP") || fail "scripts/msi failed"

PROGRAMS="$WINEPREFIX/drive_c/Program Files/Corvane"
SHORTCUT=$(wine cmd /c echo '%APPDATA%' 2>/dev/null | tr -d '\r')'\Microsoft\Windows\Start Menu\Programs\Corvane 2 Series Launcher.lnk'
SHORTCUT_FILE=$(wine winepath -u "$SHORTCUT" 2>/dev/null)
UNINSTALL='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
listed() { wine reg query "$UNINSTALL" /s 2>/dev/null | tr -d '\r' | grep -q 'DisplayName *REG_SZ *Corvane 2 Series$'; }
[ -n "$SHORTCUT_FILE" ] || fail "no Start-menu folder in $WINEPREFIX"
[ -e "$PROGRAMS" ] && fail "$PROGRAMS is there before the package is installed"

wine msiexec /i "$msi" /qn || fail "msiexec /i ended with $?"
trap 'wine msiexec /x "$msi" /qn; wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; e2e_cleanup' EXIT
for exe in launchpad.exe packinst.exe; do
  cmp -s "$PROGRAMS/$exe" "$BIN/$exe" || fail "$exe is not installed under Program Files\\Corvane"
done
[ -f "$SHORTCUT_FILE" ] || fail "no shortcut $SHORTCUT_FILE"
listed || fail "no Add/Remove Programs entry"

# The shortcut starts the installed launcher, in its folder.
wine start "$SHORTCUT" &
dialog=$(wait_window "Corvane 2 Series" 60)
pid=$(window_pid "$dialog")
[ -n "$pid" ] && [[ $(tr '\0' ' ' <"/proc/$pid/cmdline") == *"Program Files\\Corvane\\launchpad.exe"* ]] ||
  fail "the window is not the installed launcher's: $(tr '\0' ' ' <"/proc/${pid:-0}/cmdline" 2>/dev/null)"
keys "$dialog" Escape
wait_window_gone "$dialog"
wineserver -w

wine msiexec /x "$msi" /qn || fail "msiexec /x ended with $?"
trap 'wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; e2e_cleanup' EXIT
[ -e "$PROGRAMS" ] && fail "left behind: $(find "$PROGRAMS")"
[ -e "$SHORTCUT_FILE" ] && fail "the shortcut is left behind"
listed && fail "the Add/Remove Programs entry is left behind"
exit 0
