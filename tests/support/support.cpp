// support.cpp -- helpers shared by the unit tests
#include "support/support.h"

#include "platform/drive.h"
#include "platform/linux/linux_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <map>

#include <cstdio>
#include <cstdlib>
#include <vector>

#if defined(__SANITIZE_THREAD__)
// Some tests fork a child that maps drives while the parent's drive workers wait idle: the child
// starts workers of its own, which the drive lookup's fork handlers make safe and ThreadSanitizer,
// by default, refuses.
extern "C" const char* __tsan_default_options()  // NOLINT(bugprone-reserved-identifier)
{
    return "die_after_fork=0";
}
#endif

// stderr is flushed before the swap, so earlier buffered output still reaches the real descriptor
// 2. It is flushed again before the restore, so everything fn printed lands in the file, which is
// read only after its descriptor is closed.
std::string capture_debug_output(void (*fn)(void*), void* context)
{
    // The debug channel writes to descriptor 2 unless CORVANE_DEBUG_LOG is set (never in tests).
    char path[] = "/tmp/corvane-debug-XXXXXX";
    int fd = mkstemp(path);
    fflush(stderr);
    int saved = dup(STDERR_FILENO);
    dup2(fd, STDERR_FILENO);
    fn(context);
    fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(fd);
    std::string text = slurp(path);
    unlink(path);
    return text;
}

void set_env(const char* name, const char* value)
{
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

// Mode 0700. An existing name fails like any other mkdir error.
bool make_folder(const std::string& path)
{
    return mkdir(path.c_str(), 0700) == 0;
}

// The search starts at 1, so an absolute path's leading slash does not yield an empty prefix.
// Errors on prefixes that already exist are ignored. "/a/b/c" makes "/a", "/a/b", then "/a/b/c".
void make_path(const std::string& path)
{
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        mkdir(path.substr(0, at).c_str(), 0755);
    mkdir(path.c_str(), 0755);
}

std::string canonical(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? resolved : path;
}

// exit(-1) keeps only the low 8 bits of the status, which read back as 255.
bool ended_by_fatal_report(int status)
{
    return WIFEXITED(status) && WEXITSTATUS(status) == 255;
}

std::string working_folder()
{
    char folder[PATH_MAX];
    // getcwd fails for a path longer than PATH_MAX, which gives the empty answer.
    return getcwd(folder, sizeof folder) ? folder : "";
}

SavedWorkingFolder::SavedWorkingFolder() : folder_(working_folder()) {}

// Runs after TearDown and goes back to the folder recorded when the object was made.
SavedWorkingFolder::~SavedWorkingFolder()
{
    // Every later test would run in the wrong folder: nothing after this can be trusted.
    if (folder_.empty() || chdir(folder_.c_str()) != 0) {
        fprintf(stderr, "cannot return to the working folder %s\n", folder_.c_str());
        abort();
    }
}

namespace {

std::vector<std::string> temp_dirs;  // made by this process, removed when it ends
// The pid that made the first folder, so atexit handlers inherited by forked children do nothing.
pid_t temp_dirs_owner;

// The first pass gives every folder owner rwx so the second pass can list its contents and unlink
// them. FTW_PHYS keeps both passes from following links out of the tree.
int make_removable(const char* path, const struct stat* st, int type, FTW*)
{
    if (type == FTW_D || type == FTW_DNR)
        chmod(path, (st->st_mode & 07777) | S_IRWXU);  // a test may have left a folder read-only
    return 0;
}

int remove_entry(const char* path, const struct stat*, int, FTW*)
{
    remove(path);
    return 0;
}

void remove_temp_dirs()
{
    if (getpid() != temp_dirs_owner)
        return;  // a forked child that exits leaves its parent's folders alone
    for (const std::string& dir : temp_dirs) {
        nftw(dir.c_str(), make_removable, 16, FTW_PHYS);
        // FTW_DEPTH visits contents before their folder, so remove() meets each folder already
        // empty.
        nftw(dir.c_str(), remove_entry, 16, FTW_PHYS | FTW_DEPTH);
    }
}

}  // namespace

namespace {

std::string make_temp_dir_in(const std::string& base, const char* tag)
{
    std::string templ = base + "/corvane-" + tag + "-XXXXXX";
    // mkdtemp fills in the X's of templ in place. A failed attempt is returned as empty and never
    // recorded.
    char* made = mkdtemp(templ.data());
    if (!made)
        return std::string();
    // The cleanup is registered once, when the first folder is recorded.
    if (temp_dirs.empty()) {
        temp_dirs_owner = getpid();
        atexit(remove_temp_dirs);
    }
    temp_dirs.emplace_back(made);
    return made;
}

}  // namespace

std::string make_temp_dir(const char* tag)
{
    const char* base = getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    return make_temp_dir_in(base && *base ? base : "/tmp", tag);
}

std::string make_short_temp_dir(const char* tag)
{
    return make_temp_dir_in("/tmp", tag);
}

const char* drive_table_unavailable()
{
    return nullptr;
}

bool use_drive_table(const std::string& dir, const std::string& table)
{
    std::string path = dir + "/drives";
    if (!write_file(path, table.data(), table.size()))
        return false;
    setenv("CORVANE_DRIVES", path.c_str(), 1);
    drive_reload();
    return true;
}

bool use_mount_table(const std::string& path)
{
    drive_use_mount_table(path.c_str());
    return true;
}

void drop_drive_table()
{
    unsetenv("CORVANE_DRIVES");
    drive_use_mount_table(nullptr);
}

// Counts every entry of /proc/self/fd, "." and ".." and the directory's own descriptor included.
// That constant excess cancels when two counts are compared. It is 0 when the listing cannot be
// opened.
int open_handles()
{
    int n = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (dir && readdir(dir))
        n++;
    if (dir)
        closedir(dir);
    return n;
}

// reason must be non-null and is written only on failure.
bool mount_small_tmpfs(const std::string& folder, const char* size, std::string* reason)
{
    std::string options = std::string("size=") + size;
    if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
        return true;
    *reason = std::string("mounting a tmpfs is not allowed here: ") + strerror(errno);
    return false;
}

void unmount_folder(const std::string& folder)
{
    // A plain unmount first, falling back to a lazy detach when the mount is busy.
    if (umount(folder.c_str()) != 0)
        umount2(folder.c_str(), MNT_DETACH);
}

namespace {
std::map<std::string, pid_t> mirror_pids;  // by mount point
}

bool mirror_mount(const std::string& source, const std::string& mount, const std::string& rules, std::string* reason)
{
    std::string program = std::string(CORVANE_BIN_DIR) + "/faulty_mirror";
    if (access(program.c_str(), X_OK) != 0) {
        *reason = "no faulty_mirror in the build (libfuse3-dev was missing)";
        return false;
    }
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
        *reason = "no /dev/fuse on this machine: FUSE is not allowed here";
        return false;
    }
    mkdir(mount.c_str(), 0700);
    // Append mode creates a missing rules file without truncating one the test already wrote.
    if (FILE* f = fopen(rules.c_str(), "a"))
        fclose(f);
    // The mount point's device before mounting; a different st_dev later means the mirror's mount
    // is in place.
    struct stat unmounted;
    if (stat(mount.c_str(), &unmounted) != 0) {
        *reason = "cannot make the mount point " + mount;
        return false;
    }
    pid_t pid = fork();
    if (pid == 0) {
        // The mirror's output goes to /dev/null, and 127 signals that the exec failed.
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execl(program.c_str(), program.c_str(), source.c_str(), mount.c_str(), rules.c_str(), "-o", "ro",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // Polls 200 times at 25 ms, the 5 s the reason mentions. A child that has already exited means
    // mounting failed.
    for (int i = 0; pid > 0 && i < 200; i++) {
        struct stat now;
        if (stat(mount.c_str(), &now) == 0 && now.st_dev != unmounted.st_dev) {
            mirror_pids[mount] = pid;
            return true;
        }
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            *reason = "FUSE mounting is not allowed here (the mirror ended)";
            return false;
        }
        usleep(25000);
    }
    if (pid > 0) {
        // Ends and reaps a mirror that never mounted.
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    *reason = "the faulty mirror did not mount within 5 s";
    return false;
}

void mirror_unmount(const std::string& mount)
{
    unmount_folder(mount);
    auto found = mirror_pids.find(mount);
    if (found == mirror_pids.end())
        return;
    // Once unmounted, waits for the mirror process to exit. A mount not made by mirror_mount is
    // only unmounted.
    waitpid(found->second, nullptr, 0);
    mirror_pids.erase(found);
}
