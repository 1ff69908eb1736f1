# e2e-time-limit: 1800 (the package is built from scratch in a fresh clone)
# The Debian package, made as the README says: `git clone ... && scripts/package` in a fresh clone
# of the tree (what is committed) builds build-package/corvane_<version>_<arch>.deb; it holds the
# programs and their files below /usr, its dependencies come from the programs' shared libraries,
# and lintian finds no error in it. Beside it, the Windows package holds the two programs.
. "$(dirname "$0")/lib.sh"

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
git -C "$ROOT" rev-parse --git-dir >/dev/null 2>&1 || { echo "the tree is not a git repository: no clone to make"; exit 77; }
CLONE="$E2E_TMP/clone"
git clone -q "$ROOT" "$CLONE" || fail "git clone failed"
made=$(cd "$CLONE" && scripts/package) || fail "scripts/package failed in a fresh clone"
deb=$(echo "$made" | sed -n 1p)
version=$(sed -n 's/^#define CORVANE_VERSION "\(.*\)"$/\1/p' "$CLONE/build-package/generated/corvane_version.h")
[ "$deb" = "build-package/corvane_${version}_$(dpkg --print-architecture).deb" ] || fail "the package is $deb"
deb="$CLONE/$deb"

# The Windows package beside it, where the cross compiler and wixl are there (test_windows_msi
# installs one under Wine).
if command -v x86_64-w64-mingw32-g++-posix >/dev/null && command -v wixl >/dev/null; then
  msi=$(echo "$made" | sed -n 2p)
  [ "$msi" = "build-package/corvane-${version}-x64.msi" ] || fail "the Windows package is '$msi'"
  msiextract -l "$CLONE/$msi" >"$E2E_TMP/msi-contents" 2>&1 || fail "msiextract cannot read $msi"
  for path in Corvane/launchpad.exe Corvane/packinst.exe; do
    grep -qx "$path" "$E2E_TMP/msi-contents" || fail "the Windows package lacks $path: $(cat "$E2E_TMP/msi-contents")"
  done
else
  note "no mingw-w64 or wixl: no Windows package"
fi

dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' >"$E2E_TMP/contents"
for path in /usr/bin/launchpad /usr/bin/packinst /usr/bin/strtool \
            /usr/share/applications/corvane-launchpad.desktop \
            /usr/share/icons/hicolor/16x16/apps/corvane-launchpad.png \
            /usr/share/icons/hicolor/256x256/apps/corvane-launchpad.png \
            /usr/share/icons/hicolor/scalable/apps/corvane-launchpad.svg \
            /usr/share/man/man1/strtool.1.gz /usr/share/man/man6/launchpad.6.gz \
            /usr/share/man/man6/packinst.6.gz /usr/share/bash-completion/completions/strtool \
            /usr/share/doc/corvane/copyright /usr/share/doc/corvane/changelog.gz \
            /usr/share/corvane/name_probe_win64.exe /usr/share/corvane/name_probe_win32.exe; do
  grep -qx "$path" "$E2E_TMP/contents" || fail "the package lacks $path"
done
grep -v -e '/$' -e '^/usr/' "$E2E_TMP/contents" && fail "the package holds files outside /usr"

depends=$(dpkg-deb -f "$deb" Depends)
for library in libfltk1.3 libsdl2-2.0-0 libsndfile1; do
  [[ $depends == *"$library "* ]] || fail "Depends lacks $library: $depends"
done
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no maintainer"

lintian --fail-on error "$deb" >"$E2E_TMP/lintian" 2>&1 || { cat "$E2E_TMP/lintian"; fail "lintian"; }
cat "$E2E_TMP/lintian"
exit 0
