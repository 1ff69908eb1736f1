# windows_lib.sh -- the Windows programs of a Windows build (scripts/windows: build-windows/bin)
# under Wine, on top of lib.sh: the build's Wine prefix, the programs started through wine, the
# stand-in games. A test is skipped, with the reason, where the build or wine is missing.
. "$(dirname "$0")/lib.sh"

REPO_DIR=$(cd "$(dirname "$0")/../.." && pwd)
TW=297 TH=207
INSTALLER_TITLE="CVMS: Tessaline 2 Installer"

skip() {
  echo "SKIPPED: $*"
  exit 77
}

[ -f "$BIN/launchpad.exe" ] || skip "no $BIN/launchpad.exe: scripts/windows builds the Windows programs"
for tool in wine wineserver; do
  command -v "$tool" >/dev/null || skip "$tool is missing (scripts/deps installs wine and wine64)"
done
# The prefix scripts/windows made; the programs see its registry and its drives only.
export WINEPREFIX="$BUILD_DIR/wineprefix" WINEDEBUG=-all
head -n1 "$WINEPREFIX/system.reg" 2>/dev/null | grep -qx 'WINE REGISTRY Version 2' ||
  skip "no Wine prefix in $WINEPREFIX (scripts/windows makes it)"
# The Wine server and its desktop belong to this test's display: they end with the test.
trap 'wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; e2e_cleanup' EXIT

# Starts a Windows program of the build in GAME_DIR (or the folder given with -C DIR); sets
# LAST_PID, whose exit status is the program's.
start_exe() {
  local dir="$GAME_DIR"
  if [ "$1" = "-C" ]; then dir=$2; shift 2; fi
  local program=$1; shift
  (cd "$dir" && exec wine "$BIN/$program" "$@") &
  LAST_PID=$!
  E2E_PIDS+=("$LAST_PID")
}

# The Stream Player's gesture, Shift+Ctrl+click on the dialog's surface.
player_gesture() {
  # Wine takes the modifier keys' state from the key events its focused window receives.
  xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
  sleep 0.3
  click "$1" 5 5 shift ctrl
}
