// name.cpp -- named objects as exclusive flock()s on files in the user's runtime folder, and
// the names that games under Wine hold in a running Wine server
#include "platform/name.h"

#include "platform/dbg.h"
#include "platform/linux/linux_host.h"
#include "platform/linux/wine_prefix.h"
#include "platform/proc.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::string name_folder()
{
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
        return std::string(runtime) + "/corvane";
    return "/tmp/corvane-" + std::to_string(getuid());
}

// Opens the runtime folder, refusing one that another user could plant or write into: a lock
// file there would let them fake or hide a running game.
int name_open_folder()
{
    std::string folder = name_folder();
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return -1;
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // Group write is left alone: with per-user groups a umask of 002 makes every folder so.
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_uid != getuid() || (st.st_mode & S_IWOTH)) {
        fprintf(stderr, "named objects: %s is not the user's own folder; names are not checked\n",
                dbg_quote(folder.c_str()).c_str());
        close(fd);
        return -1;
    }
    return fd;
}

bool name_valid(const char* name)
{
    return name && *name && strcmp(name, ".") != 0 && strcmp(name, "..") != 0 && !strchr(name, '/') &&
           strlen(name) <= NAME_MAX;
}

// ---- Names in a running Wine server ----
// The collection's games run under Wine hold their names in the Wine server of their prefix,
// where flock cannot see them. A Windows helper of ours, started through the runner, tries to
// create each name there and answers by its exit status: NAME_PROBE_ANSWER plus bit i when
// name i existed. Any other status is a run that could not tell.

constexpr int NAME_PROBE_MAX = 6;
constexpr int NAME_PROBE_ANSWER = 0x40;
constexpr auto NAME_PREFETCH_LIFE = std::chrono::seconds(2);
// A warm server answers in well under this. One that does not (stopped, or a runner that never
// returns) must not hang the guard: the guard is a courtesy against double starts, and a hang is
// worse than a second window.
constexpr uint32_t NAME_PROBE_LIMIT_MS = 2000;

struct NameWineAnswer {
    std::string name;
    bool existed;
    std::chrono::steady_clock::time_point when;
};

std::mutex name_wine_lock;
std::vector<NameWineAnswer> name_wine_answers;  // from name_prefetch

// The helper beside the program (or in ../share/corvane when installed), in the prefix's word size.
bool name_probe_helper(const std::string& prefix, std::string* helper)
{
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return false;
    self[n] = '\0';
    std::string dir(self);
    dir.erase(dir.rfind('/'));
    const char* sizes[] = {"win64", "win32"};
    for (int k = wine_prefix_is_win64(prefix) ? 0 : 1; k < 2; k++) {
        for (const std::string& folder : {dir, dir + "/../share/corvane"}) {
            std::string path = folder + "/name_probe_" + sizes[k] + ".exe";
            if (access(path.c_str(), R_OK) == 0) {
                *helper = path;
                return true;
            }
        }
    }
    return false;
}

// Whether a Wine server runs for the user's prefix, and the helper to ask it.
bool name_wine_server(std::string* helper)
{
    std::string prefix;
    return wine_prefix_find(&prefix) && wine_prefix_server_running(prefix) && name_probe_helper(prefix, helper);
}

// Said once per process in the debug output: the names then count as free.
void name_report_time_out()
{
    static std::once_flag told;
    std::call_once(told, [] {
        dbg_output("named objects: the Wine server did not answer the name probe within 2 s; its names count as "
                   "free\n");
    });
}

// One run of the helper over up to NAME_PROBE_MAX names, within NAME_PROBE_LIMIT_MS. False when
// it could not tell; *timed_out when it did not answer in time and was killed.
bool name_probe_wine(const std::string& helper, const char* const* names, int count, bool* existed, bool* timed_out)
{
    std::string count_text = std::to_string(count);
    std::vector<const char*> args{count_text.c_str()};
    args.insert(args.end(), names, names + count);
    args.push_back(nullptr);
    ProcId proc;
    int status = 0;
    *timed_out = false;
    // Wine's own words ("wine32 is missing", debug lines) are about the probe, not the user's game.
    if (!proc_start_quiet(helper.c_str(), args.data(), &proc))
        return false;
    if (!proc_wait_within(proc, NAME_PROBE_LIMIT_MS, &status, timed_out)) {
        if (*timed_out)
            name_report_time_out();
        return false;
    }
    if ((status & ~((1 << NAME_PROBE_MAX) - 1)) != NAME_PROBE_ANSWER)
        return false;
    for (int i = 0; i < count; i++)
        existed[i] = (status >> i) & 1;
    return true;
}

// Whether the name exists in the prefix's running Wine server; false when none runs.
bool name_in_wine(const char* name)
{
    std::string helper;
    if (!name_wine_server(&helper))
        return false;
    {
        std::lock_guard<std::mutex> hold(name_wine_lock);
        auto now = std::chrono::steady_clock::now();
        for (const NameWineAnswer& a : name_wine_answers) {
            if (a.name == name && now - a.when < NAME_PREFETCH_LIFE)
                return a.existed;
        }
    }
    bool existed = false;
    bool timed_out = false;
    return name_probe_wine(helper, &name, 1, &existed, &timed_out) && existed;
}

}  // namespace

void name_prefetch(const char* const* names, int count)
{
    std::string helper;
    if (count <= 0 || !name_wine_server(&helper))
        return;
    std::vector<NameWineAnswer> answers;
    bool timed_out = false;
    for (int at = 0; at < count; at += NAME_PROBE_MAX) {
        int n = count - at < NAME_PROBE_MAX ? count - at : NAME_PROBE_MAX;
        // A run that could not tell leaves the names free, as a failed creation would; keeping
        // that answer spares the guard a run per name that would fail the same way. After a
        // server that did not answer, the rest are not asked.
        bool existed[NAME_PROBE_MAX] = {};
        if (timed_out || !name_probe_wine(helper, names + at, n, existed, &timed_out))
            std::fill(existed, existed + n, false);
        for (int i = 0; i < n; i++)
            answers.push_back(NameWineAnswer{names[at + i], existed[i], std::chrono::steady_clock::now()});
    }
    std::lock_guard<std::mutex> hold(name_wine_lock);
    name_wine_answers.swap(answers);
}

NameResult name_create(const char* name, NameHandle* handle, NameKind)
{
    *handle = NAME_NONE;
    if (!name_valid(name))
        return NAME_FAILED;
    int folder = name_open_folder();
    if (folder < 0)
        return NAME_FAILED;
    // Read-only is enough for flock, and opens a lock file that another tool created read-only.
    int fd = openat(folder, name, O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    close(folder);
    if (fd < 0)
        return NAME_FAILED;
    int locked;
    do {
        locked = flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        bool held = errno == EWOULDBLOCK;
        close(fd);
        return held ? NAME_EXISTED : NAME_FAILED;
    }
    if (name_in_wine(name)) {
        close(fd);
        return NAME_EXISTED;
    }
    *handle = fd;
    return NAME_CREATED;
}

void name_close(NameHandle handle)
{
    if (handle != NAME_NONE)
        close(handle);
}
