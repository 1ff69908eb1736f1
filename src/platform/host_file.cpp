// host_file.cpp -- host-path file access for the tools: regular files only, atomic replacement
#include "platform/host_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/fault.h"

// These are the only texts the functions below put in *reason when they return false, so a caller
// gets a pointer to one of these constants and never a built string.
const char* const HOST_NO_SUCH_FILE = "no such file";
const char* const HOST_FOLDER = "a folder, not a file";
const char* const HOST_NOT_REGULAR = "not a regular file";
const char* const HOST_TOO_LARGE = "larger than the limit";
const char* const HOST_READ_FAILED = "cannot be read";
const char* const HOST_WRITE_FAILED = "cannot be written";

// Stores the text and returns false, so each refusal is a single return statement; reason is
// written through, so it must point somewhere.
static bool host_refuse(const char** reason, const char* text)
{
    *reason = text;
    return false;
}

// Sorts a non-regular file by kind: a directory gives HOST_FOLDER, and anything else (FIFO,
// device, socket) gives HOST_NOT_REGULAR.
static const char* host_kind_reason(mode_t mode)
{
    return S_ISDIR(mode) ? HOST_FOLDER : HOST_NOT_REGULAR;
}

bool host_regular_file(const char* path, const char** reason)
{
    struct stat st;
    // stat follows links, so a link to a regular file passes. ENOTDIR counts as missing, since a
    // non-folder in the middle of the path means nothing exists by that name.
    if (stat(path, &st) != 0)
        return host_refuse(reason, errno == ENOENT || errno == ENOTDIR ? HOST_NO_SUCH_FILE : HOST_READ_FAILED);
    if (!S_ISREG(st.st_mode))
        return host_refuse(reason, host_kind_reason(st.st_mode));
    return true;
}

bool host_read_file(const char* path, size_t max_bytes, std::vector<uint8_t>* bytes, const char** reason)
{
    // Non-blocking, so that a FIFO put in the file's place cannot hold the open; what is opened
    // is then checked through the descriptor itself.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return host_refuse(reason, errno == ENOENT || errno == ENOTDIR ? HOST_NO_SUCH_FILE
                                   : errno == EISDIR                   ? HOST_FOLDER
                                                                       : HOST_READ_FAILED);
    struct stat st;
    // The check uses the descriptor, so a file swapped in after the open call still has to be
    // regular to be read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return host_refuse(reason, host_kind_reason(st.st_mode));
    }
    if (uint64_t(st.st_size) > max_bytes) {
        close(fd);
        return host_refuse(reason, HOST_TOO_LARGE);
    }
    // Read to the end, whatever size the file had: it may grow or shrink meanwhile.
    bytes->resize(size_t(st.st_size));
    size_t done = 0;
    for (;;) {
        // When the buffer is full and already at max_bytes, one more byte is tried: end of file
        // accepts a file of exactly max_bytes, and a byte read means it grew past the limit. For
        // example, with max_bytes 100 and 100 bytes read, the probe decides.
        if (done == bytes->size()) {
            if (done == max_bytes) {
                uint8_t probe;
                ssize_t more;
                do
                    more = fault_point(FAULT_READ) ? (errno = EIO, -1) : read(fd, &probe, 1);
                while (more < 0 && errno == EINTR);
                if (more != 0) {
                    close(fd);
                    return host_refuse(reason, more < 0 ? HOST_READ_FAILED : HOST_TOO_LARGE);
                }
                break;
            }
            // The buffer grows by at most 64 KiB at a time and never past max_bytes. An empty file
            // from fstat first grows to min(max_bytes, 65536) and is then read until end of file.
            bytes->resize(done + std::min<size_t>(max_bytes - done, 65536));
        }
        ssize_t got =
            fault_point(FAULT_READ) ? (errno = EIO, -1) : read(fd, bytes->data() + done, bytes->size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            close(fd);
            return host_refuse(reason, HOST_READ_FAILED);
        }
        if (got == 0)
            break;
        done += size_t(got);
    }
    close(fd);
    // Trims to the bytes actually read, so a file that shrank since fstat yields fewer bytes.
    bytes->resize(done);
    return true;
}

static bool host_write_all(int fd, const uint8_t* bytes, size_t size)
{
    while (size > 0) {
        ssize_t put = fault_point(FAULT_WRITE) ? (errno = ENOSPC, -1) : write(fd, bytes, size);
        if (put < 0 && errno == EINTR)
            continue;
        // A write that returns 0 counts as a failure, so the loop cannot spin without progress.
        if (put <= 0)
            return false;
        bytes += put;
        size -= size_t(put);
    }
    return true;
}

static mode_t host_new_file_mode()
{
    // The mask can only be read by setting it, so the old value is put back at once.
    mode_t mask = umask(0);
    umask(mask);
    // For example, umask 022 gives 0644, the mode a newly created file would otherwise get.
    return 0666 & ~mask;
}

bool host_replace_file(const char* path, const void* bytes, size_t size, const char** reason)
{
    struct stat st;
    mode_t mode;
    if (stat(path, &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return host_refuse(reason, host_kind_reason(st.st_mode));
        mode = st.st_mode & 07777;
    } else {
        mode = host_new_file_mode();
    }
    std::string target(path);
    size_t slash = target.rfind('/');
    // For "out/a.txt", folder is "out/", name is "a.txt" and the temporary is "out/.a.txt.XXXXXX";
    // for "a.txt" the temporary is ".a.txt.XXXXXX" in the working folder. Keeping it beside the
    // target keeps rename on one filesystem.
    std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // A path ending in '/' leaves no name to replace.
    if (name.empty())
        return host_refuse(reason, HOST_FOLDER);
    std::string temporary = folder + "." + name + ".XXXXXX";
    // mkostemp fills in the six X's and creates the file with mode 0600, so the fchmod below sets
    // the mode that was chosen above.
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return host_refuse(reason, HOST_WRITE_FAILED);
    bool written =
        host_write_all(fd, static_cast<const uint8_t*>(bytes), size) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    // The descriptor is closed whether or not the writes succeeded, and a failing close also fails
    // the whole replacement.
    written = close(fd) == 0 && written;
    // On any failure the temporary is removed and the file at path is left as it was.
    if (!written || rename(temporary.c_str(), path) != 0) {
        unlink(temporary.c_str());
        return host_refuse(reason, HOST_WRITE_FAILED);
    }
    return true;
}

bool host_same_file(const char* a, const char* b)
{
    struct stat sa, sb;
    // Two names count as one file when device and inode match, as with hard links or followed
    // links; false when either path cannot be stat'ed.
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool host_stderr_is_terminal()
{
    return isatty(STDERR_FILENO) == 1;
}
