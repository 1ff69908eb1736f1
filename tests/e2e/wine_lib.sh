# wine_lib.sh -- a user's Wine prefix for the end-to-end tests, on top of lib.sh: no setting of
# ours, HOME in the test's private folder, the installer demo's add-on folder.
. "$(dirname "$0")/lib.sh"

REPO_DIR=$(cd "$(dirname "$0")/../.." && pwd)
unset CORVANE_DRIVES CORVANE_REGISTRY WINEPREFIX
export HOME="$E2E_TMP/home"
export XDG_CONFIG_HOME="$HOME/.config"
mkdir -p "$HOME"

DEMO_DIR="$E2E_TMP/installer demo"
"$REPO_DIR/demo/make_installer_demo.sh" "$DEMO_DIR" "$BIN" >/dev/null || fail "the installer demo was not made"
ADDON_DIR="$DEMO_DIR/addon"
INSTALLER_TITLE="CVMS: Tessaline 2 Installer"
REFUSAL_TITLE="Tessaline 2 Install Aborted"
TW=297 TH=207

# Puts the installed second game into the prefix's C:\CORVANE\ (fresh on every call).
install_game_into() {
  rm -rf "$1/drive_c/CORVANE"
  mkdir -p "$1/drive_c/CORVANE/cv2/gamedat"
  printf 'Corvane 2 game program (as installed under Wine)\n' >"$1/drive_c/CORVANE/cv2/cv2.exe"
}

# Waits until the add-on's last file is in the game folder GAME_CV2, writable: the install ended.
wait_installed() {
  local file="$1/gamedat/weapons.tbl" limit; limit=$(deadline 30)
  while before "$limit"; do
    [ -f "$file" ] && [ -n "$(find "$file" -perm -u+w)" ] && return 0
    sleep 0.2
  done
  fail "the install never reached $file"
}

# Runs packinst in the add-on folder, installs with Return, checks every file, quits.
install_addon_into() {
  local game_cv2=$1 pi dialog
  start_program -C "$ADDON_DIR" packinst
  pi=$LAST_PID
  dialog=$(wait_window "$INSTALLER_TITLE")
  keys "$dialog" Return
  wait_installed "$game_cv2"
  sleep 0.5
  window_exists "copyFiles" && fail "a copy failed"
  expect_addon_installed "$ADDON_DIR" "$game_cv2"
  window_geometry "$dialog"
  click "$dialog" "$(dlu_x 269)" "$(dlu_y 192)"
  wait_exit "$pi"
  [ "$STATUS" -eq 0 ] || fail "packinst: exit status $STATUS"
}

# Runs packinst and expects the refusal box, then its end with 0.
expect_refusal() {
  local pi box
  start_program -C "$ADDON_DIR" packinst
  pi=$LAST_PID
  box=$(wait_window "$REFUSAL_TITLE")
  keys "$box" Return
  wait_exit "$pi"
  [ "$STATUS" -eq 0 ] || fail "packinst after the refusal: exit status $STATUS"
}
