# The install step: `cmake --install` into a temporary prefix. Each installed program answers
# --help, --version and a wrong argument; the menu entry validates, names an installed program
# and an icon of every size; the manual pages lint clean; strtool's completion completes; the
# installed launcher and installer work in the folder --folder names; and the launcher started as
# the menu starts it works in the remembered games folder, or asks for one the first time.
. "$(dirname "$0")/lib.sh"

PREFIX="$E2E_TMP/prefix"
cmake --install "$BUILD_DIR" --prefix "$PREFIX" >"$E2E_TMP/install.log" 2>&1 ||
  { cat "$E2E_TMP/install.log"; fail "cmake --install failed"; }
version=$(sed -n 's/^#define CORVANE_VERSION "\(.*\)"$/\1/p' "$BUILD_DIR/generated/corvane_version.h")
[ -n "$version" ] || fail "no project version in the build folder"

SOURCE_DIR=$(cd "$(dirname "$0")/../.." && pwd)
for program in launchpad packinst strtool; do
  exe="$PREFIX/bin/$program"
  # Nothing is looked up in the build or source folder: their paths are not in the program's data.
  objcopy -O binary --only-section=.rodata "$exe" "$E2E_TMP/rodata" || fail "$program has no data"
  grep -q -e "$BUILD_DIR" -e "$SOURCE_DIR" "$E2E_TMP/rodata" && fail "$program names the build or source folder"
  out=$("$exe" --help) || fail "$program --help: exit status $?"
  [[ $out == "usage: $program"* ]] || fail "$program --help printed: $out"
  out=$("$exe" --version) || fail "$program --version: exit status $?"
  [ "$out" = "$program $version" ] || fail "$program --version printed: $out"
  out=$("$exe" --no-such-option 2>"$E2E_TMP/err"); status=$?
  [ "$status" -eq 2 ] || fail "$program --no-such-option: exit status $status"
  [ -z "$out" ] || fail "$program --no-such-option printed on standard output: $out"
  grep -q "^usage: $program" "$E2E_TMP/err" || fail "$program --no-such-option: no usage on standard error"
  if [ "$program" = launchpad ]; then
    [ "$(head -n1 "$E2E_TMP/err")" = "launchpad: unknown option --no-such-option" ] ||
      fail "launchpad --no-such-option did not name it: $(head -n1 "$E2E_TMP/err")"
  fi
done

entry="$PREFIX/share/applications/corvane-launchpad.desktop"
desktop-file-validate "$entry" || fail "the menu entry does not validate"
grep -qx 'Name=Corvane 2 Series Launcher' "$entry" || fail "the menu entry's name"
grep -qx 'Exec=launchpad --menu' "$entry" || fail "the menu entry's command"
grep -qx 'Actions=choose-folder;' "$entry" || fail "the menu entry offers no action"
sed -n '/^\[Desktop Action choose-folder\]$/,$p' "$entry" | grep -qx 'Exec=launchpad --choose-folder' ||
  fail "the menu entry's action does not run launchpad --choose-folder"
icon=$(sed -n 's/^Icon=//p' "$entry")
for size in 16 32 48 128 256; do
  png="$PREFIX/share/icons/hicolor/${size}x$size/apps/$icon.png"
  [ "$(identify -format '%m %wx%h' "$png" 2>/dev/null)" = "PNG ${size}x$size" ] ||
    fail "no $size pixel PNG icon at $png"
done
svg="$PREFIX/share/icons/hicolor/scalable/apps/$icon.svg"
grep -q '<svg ' "$svg" || fail "no SVG icon at $svg"

for page in man1/strtool.1 man6/launchpad.6 man6/packinst.6; do
  lint=$(mandoc -T lint "$PREFIX/share/man/$page.gz" 2>&1)
  [ -z "$lint" ] || fail "$page: $lint"
done

completion=$(find "$PREFIX/share/bash-completion/completions" -name strtool)
[ -n "$completion" ] || fail "no bash completion for strtool"
complete_words() { # the words bash offers after "strtool $*"
  bash -c '. /usr/share/bash-completion/bash_completion; . "$1"; shift
    COMP_WORDS=(strtool "$@"); COMP_CWORD=$#; COMP_LINE="strtool $*"; COMP_POINT=${#COMP_LINE}
    _strtool; echo "${COMPREPLY[*]}"' _ "$completion" "$@"
}
[ "$(complete_words pl)" = "play" ] || fail "strtool pl completes to: $(complete_words pl)"
[ "$(complete_words play x.str --s)" = "--seconds" ] || fail "play's options do not complete"

# --folder DIR: each program works in DIR, wherever it was started; a missing DIR ends it with 1.
cp "$BIN/stub_game" "$GAME_DIR/corv2.exe"
for run in "launchpad:Corvane 2 Series" "packinst:Tessaline 2 Install Aborted"; do
  program=${run%%:*}
  (cd "$E2E_TMP" && exec "$PREFIX/bin/$program" --folder "$GAME_DIR") &
  pid=$!; E2E_PIDS+=("$pid")
  window=$(wait_window "${run#*:}")
  [ "$(process_cwd "$pid")" = "$GAME_DIR" ] || fail "$program --folder works in $(process_cwd "$pid")"
  keys "$window" Escape
  wait_exit "$pid"
  [ "$STATUS" -eq 0 ] || fail "$program --folder: exit status $STATUS"
  "$PREFIX/bin/$program" --folder "$E2E_TMP/missing" 2>"$E2E_TMP/err"; status=$?
  [ "$status" -eq 1 ] || fail "$program --folder with a missing folder: exit status $status"
  grep -q "^$program: cannot work in $E2E_TMP/missing: " "$E2E_TMP/err" || fail "$program: no reason given"
done

# From the menu: the remembered folder, whatever the folder the launcher was started in.
echo "$GAME_DIR" >"$XDG_CONFIG_HOME/corvane/games-folder"
(cd "$E2E_TMP" && exec "$PREFIX/bin/launchpad" --menu) &
lp=$!; E2E_PIDS+=("$lp")
dialog=$(wait_window "Corvane 2 Series")
[ "$(process_cwd "$lp")" = "$GAME_DIR" ] || fail "the menu's launcher works in $(process_cwd "$lp")"
keys "$dialog" Escape
wait_exit "$lp"
[ "$STATUS" -eq 0 ] || fail "the menu's launcher: exit status $STATUS"

# A remembered folder that no longer holds a game is asked for again, saying why on the terminal;
# --choose-folder (the menu entry's action) asks even when it holds one. Both start there.
for run in "--menu:emptied" "--choose-folder:kept"; do
  option=${run%%:*}
  [ "${run#*:}" = emptied ] && mv "$GAME_DIR/corv2.exe" "$E2E_TMP/corv2.exe"
  (cd "$E2E_TMP" && exec "$PREFIX/bin/launchpad" "$option" 2>"$E2E_TMP/err") &
  lp=$!; E2E_PIDS+=("$lp")
  chooser=$(wait_window "Choose the folder that holds the Corvane 2 games")
  window_exists "Corvane 2 Series" && fail "$option: the dialog shows before a folder is chosen"
  keys "$chooser" Escape
  wait_exit "$lp"
  [ "$STATUS" -eq 0 ] || fail "$option: a closed chooser: exit status $STATUS"
  if [ "${run#*:}" = emptied ]; then
    [ "$(cat "$E2E_TMP/err")" = "launchpad: $GAME_DIR holds none of the games (corv2.exe, ts1.exe or ts2.exe); \
choose the folder that holds them" ] || fail "the emptied folder was not said: $(cat "$E2E_TMP/err")"
    mv "$E2E_TMP/corv2.exe" "$GAME_DIR/corv2.exe"
  else
    [ ! -s "$E2E_TMP/err" ] || fail "--choose-folder said: $(cat "$E2E_TMP/err")"
  fi
  [ "$(cat "$XDG_CONFIG_HOME/corvane/games-folder")" = "$GAME_DIR" ] || fail "$option: a closed chooser forgot"
done

# Started in a folder without games, the dialog shows with its buttons greyed, and the terminal
# says why and what to do, in one line.
mkdir "$E2E_TMP/empty"
(cd "$E2E_TMP/empty" && exec "$PREFIX/bin/launchpad" 2>"$E2E_TMP/err") &
lp=$!; E2E_PIDS+=("$lp")
dialog=$(wait_window "Corvane 2 Series")
keys "$dialog" Escape
wait_exit "$lp"
[ "$(cat "$E2E_TMP/err")" = "launchpad: $E2E_TMP/empty holds none of the games (corv2.exe, ts1.exe or ts2.exe); \
start launchpad in the folder that holds them, or choose it with launchpad --choose-folder" ] ||
  fail "a folder without games was not said: $(cat "$E2E_TMP/err")"

# The first time it asks; closing the chooser ends it quietly, with nothing remembered.
rm "$XDG_CONFIG_HOME/corvane/games-folder"
"$PREFIX/bin/launchpad" --menu &
lp=$!; E2E_PIDS+=("$lp")
chooser=$(wait_window "Choose the folder that holds the Corvane 2 games")
window_exists "Corvane 2 Series" && fail "the dialog shows before a folder is chosen"
keys "$chooser" Escape
wait_exit "$lp"
[ "$STATUS" -eq 0 ] || fail "a closed chooser: exit status $STATUS"
[ ! -e "$XDG_CONFIG_HOME/corvane/games-folder" ] || fail "a closed chooser remembered a folder"
exit 0
