# lib.sh -- helpers for the end-to-end tests: a private folder, the programs, windows, input.
# Sourced by each tests/e2e/test_*.sh, which tests/e2e/run starts on its own virtual display with
# BUILD_DIR, DISPLAY and E2E_ARTIFACTS set. Every helper fails the test (exit 1) when what it waits
# for never came; its deadline is stretched by E2E_SLOW (tests/support/deadlines.sh).

set -u
. "$(dirname "${BASH_SOURCE[0]}")/../support/deadlines.sh"
BIN="${BUILD_DIR:?BUILD_DIR not set}/bin"
E2E_PIDS=()

# A private world: working folder, runtime folder for the named objects, settings and drive table.
E2E_TMP=$(mktemp -d /tmp/corvane-e2e.XXXXXX)
GAME_DIR="$E2E_TMP/game"
mkdir -p "$GAME_DIR" "$E2E_TMP/config/corvane"
export XDG_RUNTIME_DIR="$E2E_TMP/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export XDG_CONFIG_HOME="$E2E_TMP/config"
export CORVANE_DRIVES="$E2E_TMP/config/corvane/drives"
: >"$CORVANE_DRIVES"
export CORVANE_REGISTRY="$E2E_TMP/config/corvane/registry.reg"
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
# Windows at their 96-dpi size, whatever the developer's desktop is set to; the scale tests set it.
unset CORVANE_SCALE GDK_SCALE
# The user's own Wine prefix stays out; the tests of the prefix make their own.
export WINEPREFIX="$E2E_TMP/no-wine-prefix"
# Nor the user's session bus: the tests of the bus start a private one (tests/support/session_bus.sh).
unset DBUS_SESSION_BUS_ADDRESS
NAMES_DIR="$XDG_RUNTIME_DIR/corvane"

E2E_MOUNTS=()  # file systems a test mounted below E2E_TMP (fault_lib.sh), unmounted first
E2E_KILL=()    # of E2E_PIDS, those that only SIGKILL ends (a file system that never answers)

e2e_cleanup() {
  local pid mount
  for pid in "${E2E_KILL[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  for pid in "${E2E_PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${E2E_PIDS[@]}"; do wait "$pid" 2>/dev/null; done
  for mount in "${E2E_MOUNTS[@]}"; do umount "$mount" 2>/dev/null || umount -l "$mount" 2>/dev/null; done
  rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT
trap 'exit 143' TERM

# Ends the test, also from inside $(...), where exit alone would end only the subshell.
fail() {
  echo "FAIL: $*" >&2
  [ "$BASHPID" != "$$" ] && kill -TERM "$$"
  exit 1
}

note() { echo "  $*"; }

# Starts a program of build/bin in GAME_DIR (or the folder given with -C DIR); sets LAST_PID.
start_program() {
  local dir="$GAME_DIR"
  if [ "$1" = "-C" ]; then dir=$2; shift 2; fi
  local program=$1; shift
  (cd "$dir" && exec "$BIN/$program" "$@") &
  LAST_PID=$!
  E2E_PIDS+=("$LAST_PID")
}

start_launchpad() { start_program "$@" launchpad; }

# Puts the stand-in game beside the launcher under the given names.
install_stub_games() {
  local name
  for name in "$@"; do cp "$BIN/stub_game" "$GAME_DIR/$name"; done
}

# Prints the id of the visible window whose title is exactly TITLE; fails after SECONDS (30).
wait_window() {
  local title=$1 limit; limit=$(deadline "${2:-30}")
  local id
  while before "$limit"; do
    id=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n1)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.1
  done
  fail "the window \"$title\" never came (waited $(slowed "${2:-30}") s)"
}

# True when a visible window with exactly this title exists now.
window_exists() { [ -n "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null)" ]; }

# True when the window id is still mapped.
window_mapped() { xdotool search --onlyvisible --name '.*' 2>/dev/null | grep -qx "$1"; }

# Waits until a window id is gone (unmapped or destroyed); fails after SECONDS (30).
wait_window_gone() {
  local id=$1 limit; limit=$(deadline "${2:-30}")
  while before "$limit"; do
    window_mapped "$id" || return 0
    sleep 0.1
  done
  fail "window $id never went away (waited $(slowed "${2:-30}") s)"
}

# Sets X Y W H of a window (client area, screen coordinates).
window_geometry() {
  local out
  out=$(xdotool getwindowgeometry "$1") || fail "no geometry for window $1"
  X=$(echo "$out" | sed -n 's/.*Position: \([0-9-]*\),\([0-9-]*\).*/\1/p')
  Y=$(echo "$out" | sed -n 's/.*Position: \([0-9-]*\),\([0-9-]*\).*/\2/p')
  W=$(echo "$out" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1/p')
  H=$(echo "$out" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\2/p')
}

# Sets SCREEN_W and SCREEN_H.
screen_size() {
  read -r SCREEN_W SCREEN_H < <(xdotool getdisplaygeometry)
}

# Left click at X Y inside a window, holding the modifier keys given (shift, ctrl, ...).
# button=3 before the call makes it a right click.
click() {
  local id=$1 x=$2 y=$3; shift 3
  local mods=("$@") m
  xdotool mousemove --window "$id" "$x" "$y" || fail "cannot move the pointer to window $id"
  sleep 0.1
  for m in "${mods[@]}"; do xdotool keydown "$m"; done
  xdotool click "${button:-1}"
  for m in "${mods[@]}"; do xdotool keyup "$m"; done
}

# Keys (xdotool key names) to a window, after giving it the keyboard focus.
keys() {
  local id=$1; shift
  xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
  sleep 0.1
  xdotool key --clearmodifiers "$@"
}

# Asks a window to close as its close box does.
close_window() {
  python3 "$(dirname "${BASH_SOURCE[0]}")/close_window.py" "$1" || fail "cannot close window $1"
}

# Saves a picture of a window into the artifacts folder.
screenshot() {
  local id=$1 file="$E2E_ARTIFACTS/$2"
  mkdir -p "$E2E_ARTIFACTS"
  import -window "$id" "$file" 2>/dev/null || fail "cannot take a screenshot of window $id"
  note "screenshot: $file"
}

# Waits for a started process to end; sets STATUS to its exit status; fails after SECONDS (30).
wait_exit() {
  local pid=$1 limit; limit=$(deadline "${2:-30}")
  while before "$limit"; do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      STATUS=$?
      return 0
    fi
    sleep 0.1
  done
  fail "process $pid never ended (waited $(slowed "${2:-30}") s)"
}

# True while a process runs.
running() { kill -0 "$1" 2>/dev/null; }

# Holds a named object the way the collection's games do; its pid is the last of E2E_PIDS and
# the cleanup ends it.
hold_name() {
  mkdir -p -m 700 "$NAMES_DIR"
  # The holder becomes the sleeping process itself, so that ending it releases the name.
  (exec 9>>"$NAMES_DIR/$1" && flock -n 9 && exec sleep 600) &
  E2E_PIDS+=("$!")
  local limit; limit=$(deadline 20)
  while before "$limit"; do
    name_held "$1" && return 0
    sleep 0.05
  done
  fail "the holder of \"$1\" never took it"
}

# A game of the collection under Wine: the stand-in EXE (stand_in_game.exe of a Windows build,
# stand_in_game_win64.exe beside the guard's probe) holding NAME as a semaphore or a mutex (KIND)
# until hold_end; sets GAME_PID.
hold_in_wine() {
  local exe=$1 kind=$2 name=$3 limit
  rm -f "$E2E_TMP/game-in" "$E2E_TMP/game-out"
  mkfifo "$E2E_TMP/game-in"
  wine "$exe" "$kind" "$name" <"$E2E_TMP/game-in" >"$E2E_TMP/game-out" 2>&1 &
  GAME_PID=$!
  E2E_PIDS+=("$GAME_PID")
  exec 7>"$E2E_TMP/game-in"
  limit=$(deadline 60)
  until grep -q "^holding" "$E2E_TMP/game-out"; do
    running "$GAME_PID" || fail "the stand-in game ended: $(cat "$E2E_TMP/game-out")"
    before "$limit" || fail "the stand-in game never took \"$name\""
    sleep 0.2
  done
}

hold_end() {
  exec 7>&-
  wait_exit "$GAME_PID"
  [ "$STATUS" -eq 0 ] || fail "the stand-in game ended with $STATUS"
}

# True when some process holds the named object.
name_held() {
  [ -e "$NAMES_DIR/$1" ] || return 1
  ! flock -n "$NAMES_DIR/$1" true
}

# The current folder of a process.
process_cwd() { readlink "/proc/$1/cwd"; }

# The pid of the process that shows a window.
window_pid() { xdotool getwindowpid "$1" 2>/dev/null; }

# Dialog units to pixels of a dialog whose template is TW x TH units and whose client area is
# W x H pixels (the dialog is one pixel larger each way after centring).
dlu_x() { echo $(( $1 * (W - 1) / TW )); }
dlu_y() { echo $(( $1 * (H - 1) / TH )); }

# expect_addon_installed ADDON_DIR GAME_CV2 [writable]: every file of the demo add-on (its help
# and credits aside) is in the game's folder, the programs at its top and the rest in gamedat;
# with "writable", none is left read-only.
expect_addon_installed() {
  local addon=$1 game=$2 count=0 f name dest
  for f in "$addon"/*; do
    name=$(basename "$f")
    case "$name" in install.doc|credits.txt) continue ;; esac
    case "$name" in cv2.exe|ts2.exe) dest="$game/$name" ;; *) dest="$game/gamedat/$name" ;; esac
    cmp -s "$f" "$dest" || fail "$name was not installed into $game"
    if [ "${3:-}" = writable ]; then
      [ -w "$dest" ] && [ -n "$(find "$dest" -perm -u+w)" ] || fail "$name is still read-only"
    fi
    count=$((count + 1))
  done
  [ "$count" -eq 125 ] || fail "$count files checked instead of 125"
}
