// file.cpp -- thin wrappers over the platform's buffered files
#include "Streamer/file.h"

#include <cstdint>

// Offsets are 32-bit in the Streamer; a larger one is reported as -1 rather than wrapped, so that
// nobody mistakes a 4 GiB file for a small one.
static int32_t offset32(int64_t offset)
{
    return (offset < 0 || offset > INT32_MAX) ? -1 : static_cast<int32_t>(offset);
}

FsFile* file_open(const char* name, unsigned mode)
{
    char text[4];
    int n = 0;
    if (mode & FILE_READ)
        text[n++] = 'r';
    if (mode & FILE_WRITE)
        text[n++] = 'w';
    text[n++] = 'b';
    text[n] = 0;
    return fs_open(name, text);
}

int file_close(FsFile* file)
{
    return fs_close(file);
}

int file_seek(FsFile* file, int32_t offset)
{
    return fs_seek(file, offset, FS_SEEK_SET);
}

int32_t file_tell(FsFile* file)
{
    return offset32(fs_tell(file));
}

size_t file_read(FsFile* file, void* buffer, size_t n)
{
    return fs_read(file, buffer, n);
}

size_t file_write(FsFile* file, const void* buffer, size_t n)
{
    return fs_write(file, buffer, n);
}

int32_t file_size(FsFile* file)
{
    int64_t here = fs_tell(file);
    fs_seek(file, 0, FS_SEEK_END);
    int64_t size = fs_tell(file);
    fs_seek(file, here, FS_SEEK_SET);
    return offset32(size);
}
