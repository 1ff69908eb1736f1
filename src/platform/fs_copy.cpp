// fs_copy.cpp -- whole-file operations over DOS paths on the host's file system
#include "platform/fs_copy.h"

#include "platform/drive.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

// False for a null path, and when the mapped host path would not fit in size bytes.
static bool fs_map(const char* dos, char* host, size_t size)
{
    return dos && drive_to_host(dos, host, size);
}

// Moves every byte from in to out with the kernel's own calls; sendfile takes over where
// copy_file_range is refused (older kernels, some file systems).
static bool fs_copy_bytes(int in, int out)
{
    // Both calls pass null offsets, so each moves the files' own offsets on, and sendfile picks up
    // exactly where copy_file_range stopped. At most 1 GiB goes per call. A result of 0 means the
    // input is used up.
    bool range_ok = true;
    for (;;) {
        ssize_t moved;
        if (range_ok) {
            moved = copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
            if (moved < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
                              errno == EOPNOTSUPP)) {
                // Once refused, copy_file_range is not tried again for this copy.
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

bool fs_copy_file(const char* src, const char* dst)
{
    char from[PATH_MAX], to[PATH_MAX];
    if (!fs_map(src, from, sizeof from) || !fs_map(dst, to, sizeof to))
        return false;
    int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st;
    // Only a regular file is copied; a folder or device as source fails here.
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(in);
        return false;
    }
    // The temporary lies in dst's folder, so that the final rename stays on one file system.
    char temp[PATH_MAX];
    const char* slash = strrchr(to, '/');
    // The length keeps the slash: for "/home/me/x.str" it is 9, giving
    // "/home/me/.corvane-copy-XXXXXX".
    int folder_len = slash ? (int)(slash - to + 1) : 0;
    if (snprintf(temp, sizeof temp, "%.*s.corvane-copy-XXXXXX", folder_len, to) >= (int)sizeof temp) {
        close(in);
        return false;
    }
    int out = mkostemp(temp, O_CLOEXEC);
    if (out < 0) {
        close(in);
        return false;
    }
    // mkostemp makes the file with its own restricted mode, so src's bits are set on the
    // descriptor before the file takes dst's name.
    bool ok = fs_copy_bytes(in, out) && fchmod(out, st.st_mode & 07777) == 0;
    // A late write error may only show at close, so its result counts. The close runs even when
    // the copy failed.
    ok = close(out) == 0 && ok;
    close(in);
    if (ok && rename(temp, to) == 0)
        return true;
    // Any failure after mkostemp removes the temporary.
    unlink(temp);
    return false;
}

bool fs_exists(const char* path)
{
    char host[PATH_MAX];
    struct stat st;
    // A folder counts as not existing.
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
    // f_bavail counts blocks of f_frsize, with f_bsize used when that is zero.
    uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    uint64_t blocks = vfs.f_bavail;
    // Saturate rather than wrap on absurd figures.
    *bytes = unit && blocks > UINT64_MAX / unit ? UINT64_MAX : blocks * unit;
    return true;
}
