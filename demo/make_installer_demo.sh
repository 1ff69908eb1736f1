#!/bin/bash
# make_installer_demo.sh OUTDIR BINDIR -- prepares the add-on installer's demo in OUTDIR and
# prints the one line that runs packinst (from BINDIR) on it.
#
#   OUTDIR/drive_c/CORVANE/cv2/cv2.exe   the installed second game (drive c: of the drive table)
#   OUTDIR/addon/                        the add-on's files, read-only as on a disc, with
#                                        install.doc and credits.txt; packinst runs in here
#   OUTDIR/registry.reg, OUTDIR/drives   the installation record and the drive table
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 OUTDIR BINDIR" >&2
  exit 2
fi
OUT=$(mkdir -p "$1" && cd "$1" && pwd)
BIN=$(cd "$2" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
LIST="$HERE/../src/packinst/copy_list.cpp"

rm -rf "$OUT/drive_c" "$OUT/addon"
mkdir -p "$OUT/drive_c/CORVANE/cv2/gamedat" "$OUT/addon"

printf 'Corvane 2 game program (as installed from the collection)\n' > "$OUT/drive_c/CORVANE/cv2/cv2.exe"

# The add-on's files: every name of the copy list, without its trailing blanks.
names=$(grep -o '{"[^"]*' "$LIST" | sed 's/{"//; s/ *$//' | grep -v '^$')
filler=$(printf '%2048s' '' | tr ' ' '.')
count=0
for name in $names; do
  printf 'Tessaline 2 add-on data: %s\n%s\n' "$name" "$filler" > "$OUT/addon/$name"
  count=$((count + 1))
done
if [ "$count" -ne 125 ]; then
  echo "$0: expected 125 names in $LIST, found $count" >&2
  exit 1
fi

cat > "$OUT/addon/install.doc" <<'DOC'
TESSALINE 2 -- add-on pack for Corvane 2
========================================

Installing
  Press "Install CV2: Tessaline 2". The installer keeps a copy of your game's
  program as Corv2.exe, then copies the add-on's 125 files into the game's
  folder (cv2\ and cv2\gamedat\). It needs 7 MB free on that drive.

Playing
  Start Corvane 2 from the Corvane Launcher and choose "Tessaline 2".

Trouble
  The installer does not start while a game of the collection or another
  installer is running: end it first. The Corvane Launcher may stay open.
DOC

cat > "$OUT/addon/credits.txt" <<'DOC'
TESSALINE 2 -- credits

Story and levels ........ the Tessaline team
Ships and worlds ........ the art crew
Music ................... the Corvane stream players
Installer picture ....... painted by a small program, star by star

Thank you for flying with us.
DOC

# Read-only files, as on a disc: the installer clears the attribute on what it copies.
chmod 0444 "$OUT/addon"/*

cat > "$OUT/registry.reg" <<'REG'
REGEDIT4

[HKEY_LOCAL_MACHINE\Software\Brenlow\CV: Mivosa Saga]
"Installed To:"="C:\\CORVANE\\"
"Installed From:"="D:\\"
"Corv 1 Installed"=dword:00000001
"Corv 2 Installed"=dword:00000001
"Corv 3 Installed"=dword:00000000
"Cheater"=dword:00000000
REG

cat > "$OUT/drives" <<DRV
[c]
type = fixed
path = $OUT/drive_c
label = CORVANE
DRV

q() { printf '%q' "$1"; }
echo "cd $(q "$OUT/addon") && CORVANE_REGISTRY=$(q "$OUT/registry.reg") CORVANE_DRIVES=$(q "$OUT/drives") $(q "$BIN/packinst")"
