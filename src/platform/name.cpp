// name.cpp -- named objects as exclusive flock()s on files in the user's runtime folder
#include "platform/name.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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
        fprintf(stderr, "named objects: %s is not the user's own folder; names are not checked\n", folder.c_str());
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

}  // namespace

NameResult name_create(const char* name, NameHandle* handle)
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
    *handle = fd;
    return NAME_CREATED;
}

void name_close(NameHandle handle)
{
    if (handle != NAME_NONE)
        close(handle);
}
