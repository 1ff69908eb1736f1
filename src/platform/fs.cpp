// fs.cpp -- open files over the host's buffered file access
#include "platform/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/drive.h"
#include "platform/fault.h"

// An FsFile is the host's FILE under another name, so a handle needs no allocation of its own.
static FILE* host_file(FsFile* file)
{
    return reinterpret_cast<FILE*>(file);
}

// The open flags of a buffered-file mode text; -1 for a mode the host's buffered files refuse.
static int fs_open_flags(const char* mode)
{
    bool update = strchr(mode, '+') != nullptr;
    switch (mode[0]) {
    case 'r':
        return update ? O_RDWR : O_RDONLY;
    case 'w':
        return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a':
        return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default:
        return -1;
    }
}

FsFile* fs_open(const char* dos_path, const char* mode)
{
    char host[4096];
    int flags = mode ? fs_open_flags(mode) : -1;
    if (!dos_path || flags < 0 || !drive_to_host(dos_path, host, sizeof host))
        return nullptr;
    // Non-blocking, so that a FIFO or a device in a file's place cannot hold the open; only a
    // regular file is kept (a folder keeps the refusal the system's code always had).
    int fd = open(host, flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0)
        return nullptr;
    struct stat st;
    bool stated = fstat(fd, &st) == 0;
    if (!stated || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, flags & O_APPEND) != 0) {
        int kind = !stated ? errno : S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
        close(fd);
        errno = kind;
        return nullptr;
    }
    FILE* file = fdopen(fd, mode);
    if (!file)
        close(fd);
    return reinterpret_cast<FsFile*>(file);
}

int fs_close(FsFile* file)
{
    return fclose(host_file(file));
}

int fs_seek(FsFile* file, int64_t offset, FsOrigin origin)
{
    int whence = origin == FS_SEEK_END ? SEEK_END : origin == FS_SEEK_CUR ? SEEK_CUR : SEEK_SET;
    return fseeko(host_file(file), static_cast<off_t>(offset), whence);
}

int64_t fs_tell(FsFile* file)
{
    return ftello(host_file(file));
}

size_t fs_read(FsFile* file, void* buffer, size_t size)
{
    if (fault_point(FAULT_READ)) {
        errno = EIO;
        return 0;
    }
    return fread(buffer, 1, size, host_file(file));
}

size_t fs_write(FsFile* file, const void* buffer, size_t size)
{
    if (fault_point(FAULT_WRITE)) {
        errno = ENOSPC;
        return 0;
    }
    return fwrite(buffer, 1, size, host_file(file));
}
