// fs.cpp -- open files over the host's buffered file access, or over a disc image's extents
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
#include "platform/linux/disc_image.h"
#include "platform/linux/drive_internal.h"

// A host file, or a file on a disc image read by position (no copy of it is made anywhere).
struct FsFile {
    FILE* host;
    DiscImageRef image;  // keeps the parsed image, and its descriptor, while the file is open
    DiscEntry entry;
    int64_t position;
};

// A file on an image's drive: read-only, as on a disc.
static FsFile* fs_open_on_image(const std::string& image_path, const std::vector<std::string>& names, const char* mode)
{
    DiscImageRef image = disc_image_get(image_path);
    DiscEntry entry;
    if (!image || !disc_image_find(*image, names, &entry)) {
        errno = ENOENT;
        return nullptr;
    }
    if (entry.folder || mode[0] != 'r' || strchr(mode, '+')) {
        errno = entry.folder ? EISDIR : EROFS;
        return nullptr;
    }
    return new FsFile{nullptr, image, entry, 0};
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
    if (!dos_path || !mode)
        return nullptr;
    std::string image;
    std::vector<std::string> names;
    if (drive_on_image(dos_path, &image, &names))
        return fs_open_on_image(image, names, mode);
    char host[4096];
    int flags = fs_open_flags(mode);
    if (flags < 0 || !drive_to_host(dos_path, host, sizeof host))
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
    return file ? new FsFile{file, nullptr, DiscEntry{}, 0} : nullptr;
}

int fs_close(FsFile* file)
{
    int status = file->host ? fclose(file->host) : 0;
    delete file;
    return status;
}

int fs_seek(FsFile* file, int64_t offset, FsOrigin origin)
{
    int whence = origin == FS_SEEK_END ? SEEK_END : origin == FS_SEEK_CUR ? SEEK_CUR : SEEK_SET;
    if (file->host)
        return fseeko(file->host, static_cast<off_t>(offset), whence);
    int64_t base = origin == FS_SEEK_END ? file->entry.size : origin == FS_SEEK_CUR ? file->position : 0;
    if (offset < -base || offset > INT64_MAX - base) {
        errno = EINVAL;
        return -1;
    }
    file->position = base + offset;
    return 0;
}

int64_t fs_tell(FsFile* file)
{
    return file->host ? ftello(file->host) : file->position;
}

size_t fs_read(FsFile* file, void* buffer, size_t size)
{
    if (fault_point(FAULT_READ)) {
        errno = EIO;
        return 0;
    }
    if (file->host)
        return fread(buffer, 1, size, file->host);
    size_t got = disc_image_read(*file->image, file->entry, static_cast<uint64_t>(file->position), buffer, size);
    file->position += static_cast<int64_t>(got);
    return got;
}

size_t fs_write(FsFile* file, const void* buffer, size_t size)
{
    if (fault_point(FAULT_WRITE)) {
        errno = ENOSPC;
        return 0;
    }
    if (!file->host) {
        errno = EROFS;
        return 0;
    }
    return fwrite(buffer, 1, size, file->host);
}
