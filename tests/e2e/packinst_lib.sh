# packinst_lib.sh -- the installer's end-to-end set-up, on top of lib.sh: the demo's record, drive
# table and add-on folder (demo/make_installer_demo.sh) in the test's private folder.
# A test of both programs has lib.sh already, with programs of its world running.
[ -n "${E2E_TMP:-}" ] || . "$(dirname "$0")/lib.sh"

REPO_DIR=$(cd "$(dirname "$0")/../.." && pwd)
# A blank in the folder names: paths with blanks must reach the copies and the editor whole.
DEMO_DIR="$E2E_TMP/installer demo"
"$REPO_DIR/demo/make_installer_demo.sh" "$DEMO_DIR" "$BIN" >/dev/null || fail "the installer demo was not made"
ADDON_DIR="$DEMO_DIR/addon"
GAME_CV2="$DEMO_DIR/drive_c/CORVANE/cv2"
export CORVANE_REGISTRY="$DEMO_DIR/registry.reg"
export CORVANE_DRIVES="$DEMO_DIR/drives"

# The dialog template's size in dialog units, for dlu_x and dlu_y.
TW=297 TH=207
INSTALLER_TITLE="CVMS: Tessaline 2 Installer"

start_packinst() { start_program -C "$ADDON_DIR" packinst; }

# Spread of the colours in a rectangle of a window (x y w h in pixels): 0 for a plain surface.
region_spread() {
  local id=$1 x=$2 y=$3 w=$4 h=$5 file="$E2E_TMP/region.png"
  import -window "$id" "$file" 2>/dev/null || fail "cannot capture window $id"
  convert "$file" -crop "${w}x${h}+${x}+${y}" +repage -format '%[fx:standard_deviation]' info:
}

# The progress bar's rectangle in the dialog (window_geometry must have set W and H).
bar_spread() {
  region_spread "$1" "$(dlu_x 171)" "$(dlu_y 161)" $(( $(dlu_x 113) )) $(( $(dlu_y 13) ))
}

# Waits until the list's last file is in place and writable: the install has ended.
wait_installed() {
  local limit; limit=$(deadline 30)
  while before "$limit"; do
    [ -f "$1" ] && [ -n "$(find "$1" -perm -u+w)" ] && return 0
    sleep 0.2
  done
  fail "the install never reached $1"
}
