# The user's Wine prefix, laid out by hand as Wine lays it out, and no setting of ours: packinst
# finds the record in the 32-bit view of the 64-bit prefix and installs into drive_c; without the
# record it refuses; the Stream Player finds the music on the prefix's CD-ROM letter.
. "$(dirname "$0")/wine_lib.sh"

STREAMS="$BUILD_DIR/demo/launcher/streams"
[ -f "$STREAMS/hangar.str" ] || fail "no demo music in $STREAMS (the demo target builds it)"
PREFIX="$HOME/.wine"
mkdir -p "$PREFIX/dosdevices" "$PREFIX/disc/cv1"
ln -s ../drive_c "$PREFIX/dosdevices/c:"
ln -s ../disc "$PREFIX/dosdevices/d:"
ln -s /dev/sr0 "$PREFIX/dosdevices/d::"
ln -s ../no-disc "$PREFIX/dosdevices/e:"
ln -s / "$PREFIX/dosdevices/z:"
printf 'CORVANE1\n' >"$PREFIX/disc/.windows-label"
cp -r "$STREAMS" "$PREFIX/disc/cv1/streams"
install_game_into "$PREFIX"

# system.reg as the Wine server writes it; the record goes in only when asked.
write_system_reg() {
  {
    printf 'WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n\n'
    printf '[Software\\\\Wine\\\\Drives] 1797431558\n#time=1dd8d7698927590\n"d:"="cdrom"\n"e:"="cdrom"\n\n'
    if [ "$1" = with-record ]; then
      printf '[Software\\\\Wow6432Node\\\\Brenlow\\\\CV: Mivosa Saga] 1797431558\n#time=1dd8d7698732d98\n'
      printf '"Cheater"=dword:00000000\n"Corv 1 Installed"=dword:00000001\n"Corv 2 Installed"=dword:00000001\n'
      printf '"Corv 3 Installed"=dword:00000000\n"Installed From:"="D:\\\\"\n"Installed To:"="C:\\\\CORVANE\\\\"\n\n'
    fi
    printf '[Software\\\\Wow6432Node\\\\Classes] 1797436807\n#time=1dd8d76858bd928\n#link\n'
    printf '"SymbolicLinkValue"=hex(6):5c,00,52,00,65,00,67,00,69,00,73,00,74,00,72,00,79,\\\n  00,5c,00\n'
  } >"$PREFIX/system.reg"
}

write_system_reg without-record
expect_refusal
note "no record in the prefix: refused"

write_system_reg with-record
install_addon_into "$PREFIX/drive_c/CORVANE/cv2"
note "installed into the prefix's drive_c"

# The working folder holds no streams folder: the music can only come from the prefix's d:.
export SDL_AUDIODRIVER=dummy CORVANE_DEBUG_LOG="$E2E_TMP/debug.log"
start_launchpad
lp=$LAST_PID
dialog=$(wait_window "Corvane 2 Series")
click "$dialog" 5 5 shift ctrl
player=$(wait_window "Corvane 2 Series Launcher")
limit=$(deadline 30)
until ls -l "/proc/$lp/fd" 2>/dev/null | grep -q -- "-> $PREFIX/disc/cv1/streams/hangar.str$"; do
  window_exists "HEY" && fail "the player found no music"
  before "$limit" || fail "the player never opened hangar.str on the prefix's CD-ROM"
  sleep 0.2
done
note "the player plays from the prefix's CD-ROM letter"
keys "$player" alt+x
wait_window_gone "$player"
dialog=$(wait_window "Corvane 2 Series")
keys "$dialog" Escape
wait_exit "$lp"
[ "$STATUS" -eq 0 ] || fail "launcher exit status $STATUS"
exit 0
