# The Debian package: scripts/package builds corvane_<version>_<arch>.deb from the build folder;
# it holds the programs and their files below /usr, its dependencies come from the programs'
# shared libraries, and lintian finds no error in it.
. "$(dirname "$0")/lib.sh"

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
deb=$("$ROOT/scripts/package" "$BUILD_DIR") || fail "scripts/package failed"
version=$(sed -n 's/^#define CORVANE_VERSION "\(.*\)"$/\1/p' "$BUILD_DIR/generated/corvane_version.h")
[ "$(basename "$deb")" = "corvane_${version}_$(dpkg --print-architecture).deb" ] ||
  fail "the package is named $(basename "$deb")"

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
