# launchpad.exe and packinst.exe are Windows GUI programs (no console of their own) with their
# resources: the icon in 16, 32 and 48 pixels, version information naming the build's version,
# and a manifest that declares per-monitor DPI awareness and does not ask for the common
# controls' version 6. --version still answers on the output it was given.
. "$(dirname "$0")/windows_lib.sh"

for tool in x86_64-w64-mingw32-objdump x86_64-w64-mingw32-windres; do
  command -v "$tool" >/dev/null || skip "$tool is missing (scripts/deps installs the mingw-w64 binutils)"
done
version=$(sed -n 's/^#define CORVANE_VERSION "\(.*\)"$/\1/p' "$BUILD_DIR/generated/corvane_version.h")
for exe in launchpad packinst; do
  x86_64-w64-mingw32-objdump -p "$BIN/$exe.exe" | grep -q '^Subsystem.*Windows GUI' ||
    fail "$exe.exe is not a GUI program: $(x86_64-w64-mingw32-objdump -p "$BIN/$exe.exe" | grep Subsystem)"
  x86_64-w64-mingw32-windres -i "$BIN/$exe.exe" -O rc >"$E2E_TMP/$exe.rc" 2>/dev/null ||
    fail "no resources in $exe.exe"
  # The manifest comes back as quoted lines, its own quotes doubled.
  manifest=$(sed -n '/^\/\* Type: 24/,/^END/p' "$E2E_TMP/$exe.rc" | sed -n 's/^ *"\(.*\)"$/\1/p' |
    sed 's/\\n$//; s/""/"/g' | tr '\n' ' ')
  for word in '<dpiAware' 'true/pm' 'PerMonitorV2' 'supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"'; do
    [[ $manifest == *"$word"* ]] || fail "$exe.exe's manifest lacks $word: $manifest"
  done
  [[ $manifest == *Common-Controls* ]] && fail "$exe.exe asks for the common controls' version 6"
  grep -q "VALUE \"ProductVersion\", \"$version\"" "$E2E_TMP/$exe.rc" || fail "$exe.exe names no version $version"
  [ "$(grep -c '^[0-9]* 3 /\* RT_ICON \*/' "$E2E_TMP/$exe.rc")" -eq 3 ] || fail "$exe.exe has not the icon's three sizes"
  out=$(wine "$BIN/$exe.exe" --version 2>/dev/null | tr -d '\r')
  [ "$out" = "$exe $version" ] || fail "$exe.exe --version wrote \"$out\""
done
exit 0
