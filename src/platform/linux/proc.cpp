// proc.cpp -- programs started with posix_spawn: no shell, no inherited descriptors
#include "platform/proc.h"

#include "platform/drive.h"
#include "platform/linux/linux_host.h"
#include "platform/linux/wine_prefix.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The environment every child gets when no prefix override applies; proc_wine_environment also
// copies it entry by entry.
extern char** environ;  // NOLINT(readability-redundant-declaration): POSIX has the program declare it

namespace {

// The last failure of this thread; proc_start_failure hands out a pointer into it, which stays
// valid until this thread's next failure overwrites it.
thread_local std::string proc_failure;

// Records the reason and returns false, so that callers can write return proc_fail(...).
bool proc_fail(const std::string& text)
{
    proc_failure = text;
    return false;
}

// stat follows symlinks, so a link to an executable regular file passes; access checks execute
// permission for the real user.
bool proc_is_executable_file(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// A program path that stays right after the child changes its folder.
bool proc_absolute(const char* path, std::string* out)
{
    // Relative paths are joined to the working folder without normalizing: "bin/x" run from
    // /home/a gives "/home/a/bin/x".
    if (path[0] == '/') {
        *out = path;
        return true;
    }
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd))
        return false;
    *out = std::string(cwd) + "/" + path;
    return true;
}

// A name holding a slash is resolved against the working folder only and never searched on PATH; a
// null or empty name fails.
bool proc_find(const char* name, std::string* found)
{
    if (!name || !*name)
        return false;
    if (strchr(name, '/'))
        return proc_absolute(name, found) && proc_is_executable_file(*found);
    const char* path = getenv("PATH");
    if (!path)
        return false;
    // Walks the entries between colons; at is left on the colon and the loop's increment steps
    // past it. PATH "/usr/bin::/bin" tries "/usr/bin", then "." for the empty entry, then "/bin".
    for (const char* at = path;; at++) {
        const char* end = strchr(at, ':');
        size_t len = end ? static_cast<size_t>(end - at) : strlen(at);
        std::string folder(at, len);
        std::string candidate;
        // An empty PATH entry means the working folder.
        if (proc_absolute(((folder.empty() ? std::string(".") : folder) + "/" + name).c_str(), &candidate) &&
            proc_is_executable_file(candidate)) {
            *found = candidate;
            return true;
        }
        // The last entry had no match.
        if (!end)
            return false;
        at = end;
    }
}

// CORVANE_RUNNER when set (set but empty: no runner), else wine when it is on PATH.
bool proc_runner(std::string* runner)
{
    const char* given = getenv("CORVANE_RUNNER");
    // A set runner that is not found fails outright, with no fallback to wine.
    if (given)
        return *given && proc_find(given, runner);
    return proc_find("wine", runner);
}

// Windows programs begin with the "MZ" signature.
bool proc_read_magic(const std::string& path, bool* windows)
{
    // O_CLOEXEC keeps this descriptor out of any child spawned meanwhile by another thread.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    char magic[2];
    // A file of fewer than two bytes is read successfully but counts as not Windows.
    ssize_t n;
    do {
        n = read(fd, magic, sizeof magic);
    } while (n < 0 && errno == EINTR);
    close(fd);
    if (n < 0)
        return false;
    *windows = n == 2 && magic[0] == 'M' && magic[1] == 'Z';
    return true;
}

// The environment a Windows program runs in: the launcher's, with WINEPREFIX naming the prefix
// that holds the program, so that it runs among its own drives and registry. False, with the
// reason, when wine would otherwise make a new prefix in a folder WINEPREFIX names.
bool proc_wine_environment(const std::string& program, std::vector<std::string>* environment)
{
    std::string absolute, prefix;
    // With no prefix found, true is returned and the environment stays empty, so the child gets
    // the launcher's own.
    if (!proc_absolute(program.c_str(), &absolute) || !wine_prefix_holding(absolute, &prefix)) {
        const char* named = getenv("WINEPREFIX");
        struct stat st;
        // An unset, empty or existing WINEPREFIX is let through unchanged.
        if (named && *named && stat(named, &st) != 0)
            return proc_fail(program + " lies in no Wine prefix, and WINEPREFIX names " + named +
                             ", which does not exist; not started, so that no new prefix is made there: set "
                             "WINEPREFIX to the prefix that holds the games, or unset it");
        return true;
    }
    // Every entry except an old WINEPREFIX is copied, so the added one is the only one.
    for (char** e = environ; *e; e++)
        if (strncmp(*e, "WINEPREFIX=", 11) != 0)
            environment->emplace_back(*e);
    environment->push_back("WINEPREFIX=" + prefix);
    return true;
}

// For a Windows program the runner comes first: "/g/x.exe" with argument "-a" and wine at
// /usr/bin/wine gives argv {"/usr/bin/wine", "/g/x.exe", "-a"}. words owns the strings, and argv
// and envp point into it, so words must not change until posix_spawn returns.
bool proc_spawn(const std::string& program, const char* const* args, const char* dos_folder, ProcId* proc,
                bool quiet = false)
{
    bool windows = false;
    if (!proc_read_magic(program, &windows))
        return proc_fail(program + ": " + strerror(errno));
    std::string exec_path = program;
    std::vector<std::string> words;
    std::vector<std::string> environment;  // empty: the launcher's own
    if (windows) {
        if (!proc_runner(&exec_path))
            return proc_fail(program + " is a Windows program, and no runner is found (CORVANE_RUNNER, else wine on "
                                       "PATH): install wine, or set CORVANE_RUNNER to the program that runs them");
        if (!proc_wine_environment(program, &environment))
            return false;
        words.push_back(exec_path);
    }
    words.push_back(program);
    for (const char* const* a = args; a && *a; a++)
        words.emplace_back(*a);
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    char folder[PATH_MAX];
    // With no folder given, the child keeps the launcher's working folder.
    if (dos_folder && !drive_to_host(dos_folder, folder, sizeof folder))
        return proc_fail(std::string("the folder ") + dos_folder + " has no place on this machine");

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    if (dos_folder)
        posix_spawn_file_actions_addchdir_np(&actions, folder);
    if (quiet) {
        // stdout goes to /dev/null and stderr is then duplicated from it; stdin is left as
        // inherited.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    // Descriptors opened without O_CLOEXEC elsewhere (libraries, other threads) stay behind too.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The child starts with no blocked signals and every signal at its default action, including
    // any the launcher ignores, which exec alone would keep ignored.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // posix_spawn does no PATH search, so exec_path must already be a path, as proc_find and
    // drive_to_host provide.
    int error =
        posix_spawn(&pid, exec_path.c_str(), &actions, &attr, argv.data(), environment.empty() ? environ : envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number instead of setting errno.
    if (error != 0)
        return proc_fail(exec_path + ": " + strerror(error));
    *proc = pid;
    return true;
}

}  // namespace

bool proc_start(const char* dos_program, const char* const* args, const char* dos_folder, ProcId* proc)
{
    char host[PATH_MAX];
    if (!dos_program)
        return proc_fail("no program named");
    if (!drive_to_host(dos_program, host, sizeof host))
        return proc_fail(std::string(dos_program) + " has no place on this machine");
    return proc_spawn(host, args, dos_folder, proc);
}

// The host program is searched for on PATH, unlike proc_start's drive path.
bool proc_start_host(const char* host_program, const char* const* args, const char* dos_folder, ProcId* proc)
{
    std::string program;
    if (!proc_find(host_program, &program))
        return proc_fail(std::string(host_program ? host_program : "") + ": no such program");
    return proc_spawn(program, args, dos_folder, proc);
}

// Runs in the launcher's folder with stdout and stderr discarded.
bool proc_start_quiet(const char* host_program, const char* const* args, ProcId* proc)
{
    std::string program;
    if (!proc_find(host_program, &program))
        return proc_fail(std::string(host_program ? host_program : "") + ": no such program");
    return proc_spawn(program, args, nullptr, proc, true);
}

const char* proc_start_failure()
{
    return proc_failure.c_str();
}

bool proc_find_program(const char* name, char* host, size_t host_size)
{
    std::string found;
    // Needs room for the terminator: a 10-character path needs host_size of at least 11.
    if (!proc_find(name, &found) || found.size() >= host_size)
        return false;
    memcpy(host, found.c_str(), found.size() + 1);
    return true;
}

static int proc_exit_code(int status)
{
    // A death by signal is reported as a shell does: SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool proc_wait(ProcId proc, int* exit_code)
{
    if (proc <= 0)
        return false;  // waitpid would take any child
    int status = 0;
    pid_t done;
    do {
        done = waitpid(proc, &status, 0);
    } while (done < 0 && errno == EINTR);
    // Any other result, such as ECHILD for a child already reaped, leaves exit_code untouched.
    if (done != proc)
        return false;
    *exit_code = proc_exit_code(status);
    return true;
}

bool proc_wait_within(ProcId proc, uint32_t ms, int* exit_code, bool* timed_out)
{
    *timed_out = false;
    if (proc <= 0)
        return false;
    // The steady clock keeps the deadline fixed when the wall clock is changed.
    auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Looked at in short naps: a helper answers in some tens of milliseconds when all is well.
    useconds_t nap = 1000;
    for (;;) {
        int status = 0;
        pid_t done = waitpid(proc, &status, WNOHANG);
        if (done < 0 && errno == EINTR)
            continue;
        if (done == proc) {
            *exit_code = proc_exit_code(status);
            return true;
        }
        // An error other than EINTR fails with timed_out still false.
        if (done != 0)
            return false;
        if (std::chrono::steady_clock::now() >= limit)
            break;
        usleep(nap);
        nap = nap < 20000 ? nap * 2 : nap;
    }
    *timed_out = true;
    // The child is killed and then reaped, so no zombie is left; exit_code is not set.
    kill(proc, SIGKILL);
    int status = 0;
    while (waitpid(proc, &status, 0) < 0 && errno == EINTR) {
    }
    return false;
}
