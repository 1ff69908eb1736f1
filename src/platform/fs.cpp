// fs.cpp -- open files over the host's buffered file access
#include "platform/fs.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdio>

#include "platform/drive.h"
#include "platform/fault.h"

// An FsFile is the host's FILE under another name, so a handle needs no allocation of its own.
static FILE* host_file(FsFile* file)
{
    return reinterpret_cast<FILE*>(file);
}

FsFile* fs_open(const char* dos_path, const char* mode)
{
    char host[4096];
    if (!dos_path || !mode || !drive_to_host(dos_path, host, sizeof host))
        return nullptr;
    FILE* file = fopen(host, mode);
    // The host opens a folder for reading; the system's code expects the refusal it always had.
    struct stat st;
    if (file && fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode)) {
        fclose(file);
        errno = EISDIR;
        return nullptr;
    }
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
