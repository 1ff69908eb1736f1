// fs.h -- the files service: files named by DOS paths, mapped to the host through the drive table
#pragma once

#include <cstddef>
#include <cstdint>

struct FsFile;

enum FsOrigin { FS_SEEK_SET, FS_SEEK_CUR, FS_SEEK_END };

// Opens a DOS path with a buffered-file mode text ("rb", "wb", ...). Null when the path does not
// map to the host, names anything but a regular file (a folder, a FIFO, a device), or the host
// cannot open it. A FIFO or a device is refused without waiting on it.
FsFile* fs_open(const char* dos_path, const char* mode);

// 0 on success, non-zero on failure; the handle is gone either way.
int fs_close(FsFile* file);

// 0 on success, non-zero on failure.
int fs_seek(FsFile* file, int64_t offset, FsOrigin origin);

// The current offset, -1 on failure.
int64_t fs_tell(FsFile* file);

// Byte counts actually moved.
size_t fs_read(FsFile* file, void* buffer, size_t size);
size_t fs_write(FsFile* file, const void* buffer, size_t size);

// Whole-file operations (copy, existence, attributes, free space) are in fs_copy.h.
