// fs.cpp -- open files over the C runtime's buffered files; DOS paths are the host's own
#include "platform/fs.h"

#include <cerrno>
#include <cstdio>

#include "platform/drive.h"
#include "platform/fault.h"
#include "platform/win32/windows_host.h"

// An FsFile is the runtime's FILE under another name, so a handle needs no allocation of its own.
static FILE* host_file(FsFile* file)
{
    return reinterpret_cast<FILE*>(file);
}

FsFile* fs_open(const char* dos_path, const char* mode)
{
    char host[DRIVE_PATH_SIZE];
    if (!dos_path || !mode || !drive_to_host(dos_path, host, sizeof host))
        return nullptr;
    // A folder is refused, as on every host.
    DWORD attributes = GetFileAttributesA(host);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return nullptr;
    return reinterpret_cast<FsFile*>(fopen(host, mode));
}

int fs_close(FsFile* file)
{
    return fclose(host_file(file));
}

int fs_seek(FsFile* file, int64_t offset, FsOrigin origin)
{
    int whence = origin == FS_SEEK_END ? SEEK_END : origin == FS_SEEK_CUR ? SEEK_CUR : SEEK_SET;
    return _fseeki64(host_file(file), offset, whence);
}

int64_t fs_tell(FsFile* file)
{
    return _ftelli64(host_file(file));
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
