# scripts/layering: it passes on the tree, and on a copy of the tree in which one violation of each
# kind is planted it fails, naming the file and line of the planted one. What the layering allows
# (the host inside src/platform and in the tests, a host name inside a comment or a string) passes.
. "$(dirname "$0")/lib.sh"

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
TREE="$E2E_TMP/tree"
mkdir -p "$TREE/scripts"
cp -r "$ROOT/src" "$ROOT/tools" "$ROOT/bench" "$ROOT/tests" "$TREE/"
cp "$ROOT/scripts/layering" "$TREE/scripts/"

"$TREE/scripts/layering" 2>"$E2E_TMP/err" || { cat "$E2E_TMP/err"; fail "the tree does not pass"; }

# file below the tree | line appended to it | what the report says
cases=(
  'src/platform/linux/sync.cpp|#include "debug/report.h"|platform includes "debug/report.h" of debug, a layer above it'
  'src/dsp/mix.cpp|#include "Streamer/streamer.h"|of Streamer, a layer above it'
  'src/debug/report.cpp|#include "launchpad/guard.h"|of launchpad, a layer above it'
  'src/launchpad/guard.cpp|#include "strtool/tool.h"|of the program strtool beside it'
  'src/strtool/info.cpp|#include "packinst/installer.h"|of the program packinst beside it'
  'src/Streamer/file.cpp|#include "dsp/dsp_internal.h"|the private header of dsp'
  'src/strtool/tool.cpp|#include "support/support.h"|is test code'
  'src/dsp/dsp.cpp|#include <unistd.h>|host header <unistd.h>'
  'src/strtool/info.cpp|#include <SDL.h>|host header <SDL.h>'
  'src/launchpad/programs.cpp|#include <FL/Fl.H>|host header <FL/Fl.H>'
  'src/debug/report.cpp|#include <pthread.h>|host header <pthread.h>'
  'src/packinst/record.cpp|#include <sys/stat.h>|host header <sys/stat.h>'
  'src/Streamer/file.cpp|#include <filesystem>|host header <filesystem>'
  'src/launchpad/main.cpp|#include <sndfile.h>|host header <sndfile.h>'
  'src/launchpad/guard.cpp|static const char* home = getenv("HOME");|a call of getenv'
  'src/strtool/info.cpp|static bool gone = std::filesystem::exists("x");|std::filesystem'
  'src/packinst/install.cpp|static int ran = system("true");|a call of system'
  'src/dsp/dsp.cpp|static FILE* piped = ::popen("ls", "r");|a call of popen'
  'src/launchpad/guard.cpp|#ifdef _WIN32|a test of the host outside src/platform'
  'src/Streamer/thread.cpp|#if defined(__linux__)|a test of the host outside src/platform'
  'src/launchpad/guard.cpp|#ifdef WIN32|a test of the host outside src/platform'
  'src/dsp/dsp.cpp|#if defined(__WIN32__) && 1|a test of the host outside src/platform'
  'src/Streamer/file.cpp|#if __gnu_linux__|a test of the host outside src/platform'
  'src/packinst/record.cpp|#if __has_include(<windows.h>)|a test of the host outside src/platform'
  'src/debug/report.cpp|#ifndef __unix__|a test of the host outside src/platform'
  'src/strtool/info.cpp|#elif defined __APPLE__|a test of the host outside src/platform'
  'src/launchpad/programs.cpp|#include "platform/linux/linux_host.h"|a header of the Linux host'
  'src/packinst/install.cpp|#include "platform/win32/windows_host.h"|a header of the Windows host'
  'src/dsp/dsp.cpp|#include "platform/common/snd_loop.h"|a header of the platform'"'"'s shared code'
  'src/strtool/CMakeLists.txt|target_link_libraries(strtool PRIVATE PkgConfig::SDL2)|strtool links PkgConfig::SDL2, a host library'
  'src/packinst/CMakeLists.txt|target_link_libraries(packinst PRIVATE corvane_fltk)|packinst links corvane_fltk, a host library'
  'src/launchpad/CMakeLists.txt|target_link_libraries(launchpad PRIVATE PkgConfig::MOUNT)|launchpad links PkgConfig::MOUNT, a host library'
  'src/platform/win32/CMakeLists.txt|target_link_libraries(corvane_platform PUBLIC corvane_debug)|corvane_platform links corvane_debug of debug, a layer above it'
  'src/dsp/CMakeLists.txt|target_link_libraries(corvane_dsp PUBLIC corvane_streamer)|corvane_dsp links corvane_streamer of Streamer, a layer above it'
  'src/strtool/CMakeLists.txt|target_link_libraries(strtool PRIVATE corvane_launchpad)|strtool links corvane_launchpad of the program launchpad'
)
for entry in "${cases[@]}"; do
  IFS='|' read -r file line expected <<<"$entry"
  cp "$TREE/$file" "$E2E_TMP/saved"
  echo "$line" >>"$TREE/$file"
  where="$file:$(wc -l <"$TREE/$file")"
  if "$TREE/scripts/layering" 2>"$E2E_TMP/err"; then fail "'$line' in $file passed"; fi
  grep -qF "$where: " "$E2E_TMP/err" || { cat "$E2E_TMP/err"; fail "'$line' in $file: not reported at $where"; }
  grep -qF "$expected" "$E2E_TMP/err" || { cat "$E2E_TMP/err"; fail "'$line' in $file: no \"$expected\""; }
  [ "$(grep -c '^[^ ]*:[0-9]*: ' "$E2E_TMP/err")" -eq 1 ] || { cat "$E2E_TMP/err"; fail "'$line' in $file: more than one report"; }
  cp "$E2E_TMP/saved" "$TREE/$file"
done

# An exception that nothing needs any more is reported, so that the list stays true.
cp "$TREE/src/strtool/graph.cpp" "$E2E_TMP/saved"
sed -i '/#include <graphviz\/gvc.h>/d' "$TREE/src/strtool/graph.cpp"
if "$TREE/scripts/layering" 2>"$E2E_TMP/err"; then fail "an unused exception passed"; fi
grep -qF "the exception for <graphviz/gvc.h> in src/strtool/ is used nowhere" "$E2E_TMP/err" ||
  { cat "$E2E_TMP/err"; fail "the unused exception was not named"; }
cp "$E2E_TMP/saved" "$TREE/src/strtool/graph.cpp"

# What stays allowed: the host in the platform layer and in the tests' fixtures, the names in
# comments and strings, a member or another namespace's function of the same name.
cat >>"$TREE/src/platform/linux/sync.cpp" <<'EOF'
#include <SDL.h>
#ifdef _WIN32
#endif
static const char* home_folder = getenv("HOME");
EOF
cat >>"$TREE/tests/unit/test_sync.cpp" <<'EOF'
#include <filesystem>
static bool fixture_there = std::filesystem::exists("x");
EOF
cat >>"$TREE/src/dsp/dsp.cpp" <<'EOF'
// getenv("X") and std::filesystem are named only in this comment, and system( in the string below
static const char* said = "popen( and system(";
/* a block comment may name ::popen("ls", "r") too */
static int counted = tally.system(1) + sound::system(2);
EOF
"$TREE/scripts/layering" 2>"$E2E_TMP/err" || { cat "$E2E_TMP/err"; fail "what the layering allows was refused"; }
exit 0
