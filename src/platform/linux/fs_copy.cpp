// fs_copy.cpp -- whole-file operations over DOS paths on the host's file system
#include "platform/fs_copy.h"

#include "platform/drive.h"
#include "platform/fault.h"
#include "platform/linux/drive_internal.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

static bool fs_map(const char* dos, char* host, size_t size)
{
    return dos && drive_to_host(dos, host, size);
}

// Moves every byte from in to out with the kernel's own calls; sendfile takes over where
// copy_file_range is refused (older kernels, some file systems).
static bool fs_copy_bytes(int in, int out)
{
    bool range_ok = true;
    for (;;) {
        // Each kernel call both reads and writes.
        if (fault_point(FAULT_READ) || fault_point(FAULT_WRITE))
            return false;
        ssize_t moved;
        if (range_ok) {
            moved = copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
            if (moved < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                range_ok = false;
                continue;
            }
        } else {
            moved = sendfile(out, in, nullptr, 1 << 30);
        }
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved < 0)
            return false;
        if (moved == 0)
            return true;
    }
}

// A copy's temporary is named only for the moment between its completion and its rename (or,
// where the file system has no unnamed files, for the whole copy): ".corvane-copy-<pid>-<n>".
static const char FS_TEMP_PREFIX[] = ".corvane-copy-";

// Removes a copy's temporary in the folder dir when the process that made it is no longer running.
static void fs_remove_if_dead(int dir, const char* name)
{
    size_t prefix = sizeof FS_TEMP_PREFIX - 1;
    if (strncmp(name, FS_TEMP_PREFIX, prefix) != 0)
        return;
    char* end = nullptr;
    long pid = strtol(name + prefix, &end, 10);
    if (pid <= 0 || *end != '-' || pid == getpid())
        return;
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        unlinkat(dir, name, 0);
}

// Removes the temporaries that copies of processes no longer running left in a folder: a copy
// killed while its temporary had a name. Done on the first copy into each folder (as the folder
// is, by device and inode) that this process makes: an install copies file after file into the
// same few folders, and its own temporaries never outlive a copy. The mapping has usually just
// read the folder to match the copy's name: its current listing spares a second read.
static void fs_sweep_temporaries(const char* folder)
{
    static std::mutex swept_lock;
    static std::set<std::string> swept_names;  // as named, so that the next copy there asks nothing
    static std::set<std::pair<dev_t, ino_t>> swept;
    {
        std::lock_guard<std::mutex> hold(swept_lock);
        if (swept_names.count(folder))
            return;
    }
    struct stat st;
    if (stat(folder, &st) != 0)
        return;
    {
        std::lock_guard<std::mutex> hold(swept_lock);
        swept_names.insert(folder);
        if (!swept.insert({st.st_dev, st.st_ino}).second)
            return;
    }
    std::vector<std::string> listed;
    if (drive_listed_with_prefix(folder, st, FS_TEMP_PREFIX, &listed)) {
        int dir = listed.empty() ? -1 : open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (const std::string& name : listed)
            fs_remove_if_dead(dir, name.c_str());
        if (dir >= 0)
            close(dir);
        return;
    }
    DIR* dir = opendir(folder);
    if (!dir)
        return;
    while (dirent* e = readdir(dir))
        fs_remove_if_dead(dirfd(dir), e->d_name);
    closedir(dir);
}

// A fresh name for a temporary in the folder; false when it would not fit.
static bool fs_temp_name(char* temp, size_t size, const char* folder)
{
    static std::atomic<unsigned> counter{0};
    int n = snprintf(temp, size, "%s/%s%ld-%u", folder, FS_TEMP_PREFIX, (long)getpid(), counter++);
    return n > 0 && (size_t)n < size;
}

// Gives the unnamed file the name path, which must not exist yet (EEXIST when it does).
static bool fs_link_unnamed(int fd, const char* path)
{
    char self[64];
    snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, self, AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0 ||
           (errno == ENOENT && linkat(fd, "", AT_FDCWD, path, AT_EMPTY_PATH) == 0);
}

// Gives the unnamed file a temporary name in the folder.
static bool fs_name_unnamed(int fd, const char* folder, char* temp, size_t size)
{
    for (int tries = 0; tries < 100; tries++) {
        if (!fs_temp_name(temp, size, folder))
            return false;
        if (fs_link_unnamed(fd, temp))
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool fs_copy_file(const char* src, const char* dst)
{
    char from[PATH_MAX], to[PATH_MAX];
    if (!fs_map(src, from, sizeof from) || !fs_map(dst, to, sizeof to))
        return false;
    // Non-blocking, so that a FIFO in the source's place fails here as a missing file does,
    // before anything of the destination is touched.
    int in = open(from, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (in < 0)
        return false;
    struct stat st;
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(in);
        return false;
    }
    // The temporary lies in dst's folder, so that the final rename stays on one file system.
    char folder[PATH_MAX];
    const char* slash = strrchr(to, '/');
    snprintf(folder, sizeof folder, "%.*s", slash == to ? 1 : (int)(slash - to), to);
    fs_sweep_temporaries(folder);

    // Unnamed until complete: a copy that dies on the way leaves nothing behind.
    char temp[PATH_MAX];
    bool named = false;
    int out = open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (out < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        named = fs_temp_name(temp, sizeof temp, folder);
        out = named ? open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600) : -1;
        named = out >= 0;
    }
    if (out < 0) {
        close(in);
        return false;
    }
    // Permission bits only: a setuid or setgid program copied by us does not keep those powers.
    bool ok = fs_copy_bytes(in, out) && fchmod(out, st.st_mode & 0777) == 0;
    // The folder as it was before the copy's names enter it, for the mapping's listing of it.
    struct stat before;
    bool known = stat(folder, &before) == 0;
    // A complete copy takes its name at once where no file has it; one that is there is replaced
    // by a rename, so that it is never missing meanwhile.
    bool placed = false;
    if (ok && !named) {
        placed = fs_link_unnamed(out, to);
        if (!placed)
            ok = errno == EEXIST && (named = fs_name_unnamed(out, folder, temp, sizeof temp));
    }
    ok = close(out) == 0 && ok;
    close(in);
    if (!ok && placed)
        unlink(to);  // a copy whose end failed leaves the place empty, as it found it
    if (ok && (placed || rename(temp, to) == 0)) {
        if (known)
            drive_listing_added(folder, slash + 1, before);
        return true;
    }
    if (named)
        unlink(temp);
    return false;
}

bool fs_exists(const char* path)
{
    char host[PATH_MAX];
    struct stat st;
    return fs_map(path, host, sizeof host) && stat(host, &st) == 0 && !S_ISDIR(st.st_mode);
}

bool fs_is_read_only(const char* path, bool* read_only)
{
    char host[PATH_MAX];
    struct stat st;
    if (!fs_map(path, host, sizeof host) || stat(host, &st) != 0)
        return false;
    *read_only = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    return true;
}

bool fs_clear_read_only(const char* path)
{
    char host[PATH_MAX];
    struct stat st;
    if (!fs_map(path, host, sizeof host) || stat(host, &st) != 0)
        return false;
    return chmod(host, (st.st_mode & 07777) | S_IWUSR) == 0;
}

bool fs_free_space(const char* path, uint64_t* bytes)
{
    char host[PATH_MAX];
    struct statvfs vfs;
    if (!fs_map(path, host, sizeof host) || statvfs(host, &vfs) != 0)
        return false;
    uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    uint64_t blocks = vfs.f_bavail;
    // Saturate rather than wrap on absurd figures.
    *bytes = unit && blocks > UINT64_MAX / unit ? UINT64_MAX : blocks * unit;
    return true;
}
