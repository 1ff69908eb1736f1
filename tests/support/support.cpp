// support.cpp -- helpers shared by the unit tests
#include "support/support.h"

#include "platform/drive.h"

#include <fcntl.h>
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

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
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    unlink(path);
    return text.str();
}

bool ended_by_fatal_report(int status)
{
    return WIFEXITED(status) && WEXITSTATUS(status) == 255;
}

namespace {

std::vector<std::string> temp_dirs;  // made by this process, removed when it ends
pid_t temp_dirs_owner;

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
        nftw(dir.c_str(), remove_entry, 16, FTW_PHYS | FTW_DEPTH);
    }
}

}  // namespace

std::string make_temp_dir(const char* tag)
{
    const char* base = getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/corvane-" + tag + "-XXXXXX";
    char* made = mkdtemp(templ.data());
    if (!made)
        return std::string();
    if (temp_dirs.empty()) {
        temp_dirs_owner = getpid();
        atexit(remove_temp_dirs);
    }
    temp_dirs.emplace_back(made);
    return made;
}

bool write_file(const std::string& path, const void* data, size_t size)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(data, 1, size, f) == size;
    return fclose(f) == 0 && ok;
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

void drop_drive_table()
{
    unsetenv("CORVANE_DRIVES");
    drive_use_mount_table(nullptr);
}
