# test_window_identity.sh -- the programs' windows under a real window manager (openbox): each
# program has a class of its own, the launcher's the desktop entry's StartupWMClass; every window
# carries the drawn icon (_NET_WM_ICON in 16, 32 and 48 pixels, the WM_HINTS icon and group);
# dialogs are typed as dialogs and ask for no minimise or maximise; the Stream Player's frame lies
# on the screen at (0,0) around a 320 x 110 client, and it can be resized with its text staying at
# the top left; the windows answer the window manager's ping.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/player_lib.sh"

command -v openbox >/dev/null && command -v xprop >/dev/null && command -v xwininfo >/dev/null ||
  { echo "skipped: openbox, xprop or xwininfo is missing (scripts/deps)"; exit 77; }
WM_PING="$BIN/wm_ping"
[ -x "$WM_PING" ] || fail "no $WM_PING in the build"

# The window manager, with its cache and settings in the test's folder.
XDG_CACHE_HOME="$E2E_TMP/cache" openbox --sm-disable >"$E2E_TMP/openbox.log" 2>&1 &
E2E_PIDS+=("$!")
limit=$(deadline 20)
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  before "$limit" || fail "openbox never came up: $(cat "$E2E_TMP/openbox.log")"
  sleep 0.1
done

# WM_CLASS's two strings, instance and class.
window_class() { xprop -id "$1" WM_CLASS | sed -n 's/.*= "\(.*\)", "\(.*\)"$/\1 \2/p'; }

# The drawn icon's 16-pixel size, as the menu entry's PNG has it: ARGB words, comma-separated.
ICON_PNG="$BUILD_DIR/dist/icons/hicolor/16x16/apps/corvane-launchpad.png"
[ -f "$ICON_PNG" ] || fail "no $ICON_PNG in the build"
DRAWN_ICON=$(convert "$ICON_PNG" -depth 8 rgba:- | od -An -v -tu1 -w4 |
  awk '{ printf "%s%.0f", (NR > 1 ? "," : ""), $4 * 16777216 + $1 * 65536 + $2 * 256 + $3 }')

# What every window of the programs carries: CLASS (instance and class), the drawn icon, the
# program's group, its TYPE; and it answers the ping.
check_identity() {
  local id=$1 what=$2 class=$3 type=$4 hints
  [ "$(window_class "$id")" = "$class" ] || fail "$what: WM_CLASS is $(xprop -id "$id" WM_CLASS)"
  [ "$(xprop -id "$id" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')" = \
    "Icon (16 x 16) Icon (32 x 32) Icon (48 x 48) " ] || fail "$what: no icon in 16, 32 and 48 pixels"
  [ "$(xprop -id "$id" -notype 32c _NET_WM_ICON | sed 's/^[^=]*= //; s/ //g' | cut -d, -f3-258)" = "$DRAWN_ICON" ] ||
    fail "$what: the 16-pixel icon is not the one the build draws"
  hints=$(xprop -id "$id" WM_HINTS)
  echo "$hints" | grep -q 'bitmap id # to use for icon' || fail "$what: no icon in WM_HINTS: $hints"
  echo "$hints" | grep -q 'window id # of group leader' || fail "$what: no window group in WM_HINTS: $hints"
  xprop -id "$id" _NET_WM_WINDOW_TYPE | grep -q "= _NET_WM_WINDOW_TYPE_$type\$" ||
    fail "$what: $(xprop -id "$id" _NET_WM_WINDOW_TYPE), not $type"
  "$WM_PING" "$id" "$(slowed 5)" || fail "$what: the window manager's ping was not answered"
}

# A dialog asks for no minimise and no maximise (the functions of its Motif hints), and openbox
# lets it be neither maximised nor resized (openbox keeps minimise for every window, by design).
check_dialog_boxes() {
  local id=$1 what=$2 functions actions
  functions=$(xprop -id "$id" _MOTIF_WM_HINTS | sed -n 's/.*= \([^,]*\), \([^,]*\),.*/\2/p')
  [ -n "$functions" ] && [ $(( functions & (8 | 16) )) -eq 0 ] ||
    fail "$what: the Motif hints offer minimise or maximise: $(xprop -id "$id" _MOTIF_WM_HINTS)"
  actions=$(xprop -id "$id" _NET_WM_ALLOWED_ACTIONS)
  echo "$actions" | grep -q 'MAXIMIZE\|RESIZE' && fail "$what: the window manager allows $actions"
  return 0
}

# The launcher's dialog.
start_launchpad
dialog=$(wait_window "Corvane 2 Series")
startup_class=$(sed -n 's/^StartupWMClass=//p' "$(dirname "$0")/../../dist/corvane-launchpad.desktop")
[ -n "$startup_class" ] || fail "the desktop entry names no StartupWMClass"
check_identity "$dialog" "game dialog" "launchpad $startup_class" DIALOG
check_dialog_boxes "$dialog" "game dialog"

# The Stream Player: its frame at (0,0) on the screen, around the client area of 320 x 110.
open_player
check_identity "$PLAYER" "Stream Player" "launchpad $startup_class" NORMAL
read -r left right top bottom < <(xprop -id "$PLAYER" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
[ -n "$bottom" ] || fail "openbox gave the player no frame"
client_x=$(xwininfo -id "$PLAYER" | sed -n 's/.*Absolute upper-left X: *//p')
client_y=$(xwininfo -id "$PLAYER" | sed -n 's/.*Absolute upper-left Y: *//p')
[ $((client_x - left)) -eq 0 ] && [ $((client_y - top)) -eq 0 ] ||
  fail "the player's frame is at $((client_x - left)),$((client_y - top)), not 0,0"
window_geometry "$PLAYER"
[ "$W" -eq 320 ] && [ "$H" -eq 110 ] || fail "the player's client area is ${W}x$H, not 320x110"
actions=$(xprop -id "$PLAYER" _NET_WM_ALLOWED_ACTIONS)
echo "$actions" | grep -q RESIZE && echo "$actions" | grep -q MAXIMIZE_HORZ ||
  fail "the player can be neither resized nor maximised: $actions"

# Resized by the user: the window follows, and the status page stays at the client's top left.
xdotool windowsize "$PLAYER" 420 180
limit=$(deadline 10)
until window_geometry "$PLAYER" && [ "$W" -eq 420 ] && [ "$H" -eq 180 ]; do
  before "$limit" || fail "the player did not take the size 420x180 (it is ${W}x$H)"
  sleep 0.1
done
sleep 1
screenshot "$PLAYER" identity_player_resized.png
band_has_text identity_player_resized.png 2 14 || fail "no status line at the top left of the resized player"
keys "$PLAYER" alt+x
wait_window_gone "$PLAYER"

# The installer: a class of its own, and a dialog. Its world is set up only now, so that the
# launcher above had its own.
. "$(dirname "$0")/packinst_lib.sh"
start_packinst
installer=$(wait_window "$INSTALLER_TITLE")
check_identity "$installer" "installer" "packinst Packinst" DIALOG
check_dialog_boxes "$installer" "installer"

# A message box of the installer: a dialog of the program, transient for the dialog that owns it.
mkdir "$GAME_CV2/gamedat/warp.pal"
keys "$installer" Return
box=$(wait_window "copyFiles")
check_identity "$box" "message box" "packinst Packinst" DIALOG
check_dialog_boxes "$box" "message box"
owner=$(xprop -id "$box" WM_TRANSIENT_FOR | sed -n 's/.*window id # \(0x[0-9a-f]*\)$/\1/p')
[ -n "$owner" ] && [ $((owner)) -eq $((installer)) ] ||
  fail "the message box is transient for ${owner:-nothing}, not its dialog $(printf 0x%x "$installer")"
keys "$box" Return
wait_window_gone "$box"
