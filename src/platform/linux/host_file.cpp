// host_file.cpp -- host-path file access for the tools: regular files only, atomic replacement
#include "platform/linux/host_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/fault.h"

// Each refusal stores one of these pointers in *reason, so a caller can tell the reasons apart by
// pointer as well as print them.
const char* const HOST_NO_SUCH_FILE = "no such file";
const char* const HOST_FOLDER = "a folder, not a file";
const char* const HOST_NOT_REGULAR = "not a regular file";
const char* const HOST_TOO_LARGE = "larger than the limit";
const char* const HOST_READ_FAILED = "cannot be read";
const char* const HOST_WRITE_FAILED = "cannot be written";

// Sets *reason and returns false, so a refusal fits in one return expression; reason must not be
// null.
static bool host_refuse(const char** reason, const char* text)
{
    *reason = text;
    return false;
}

// Called only once S_ISREG has failed: any kind other than a folder, such as a FIFO, device or
// socket, counts as not regular.
static const char* host_kind_reason(mode_t mode)
{
    return S_ISDIR(mode) ? HOST_FOLDER : HOST_NOT_REGULAR;
}

bool host_regular_file(const char* path, const char** reason)
{
    struct stat st;
    // ENOTDIR, where a part of the path is a file, counts as missing like ENOENT; any other stat
    // error, such as EACCES, as unreadable.
    if (stat(path, &st) != 0)
        return host_refuse(reason, errno == ENOENT || errno == ENOTDIR ? HOST_NO_SUCH_FILE : HOST_READ_FAILED);
    if (!S_ISREG(st.st_mode))
        return host_refuse(reason, host_kind_reason(st.st_mode));
    return true;
}

// Opens path for reading only when it is a regular file. Non-blocking, so that a FIFO put in the
// file's place cannot hold the open; what is opened is then checked through the descriptor itself.
static int host_open_regular(const char* path, struct stat* st, const char** reason)
{
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        host_refuse(reason, errno == ENOENT || errno == ENOTDIR ? HOST_NO_SUCH_FILE
                            : errno == EISDIR                   ? HOST_FOLDER
                                                                : HOST_READ_FAILED);
        return -1;
    }
    // The checks go through the descriptor rather than the path, so the file that is read is the
    // file that was checked, even if the path changes meanwhile.
    if (fstat(fd, st) != 0) {
        close(fd);
        host_refuse(reason, HOST_READ_FAILED);
        return -1;
    }
    if (!S_ISREG(st->st_mode)) {
        close(fd);
        host_refuse(reason, host_kind_reason(st->st_mode));
        return -1;
    }
    return fd;
}

// Reads from fd to its end or to max_bytes, whatever size the file had: it may grow or shrink
// meanwhile. *longer tells whether bytes lay beyond max_bytes.
static bool host_read_up_to(int fd, size_t expected, size_t max_bytes, std::vector<uint8_t>* bytes, bool* longer)
{
    // Starts at the stat size capped at max_bytes and grows by at most 64 KiB whenever the buffer
    // fills. Example: expected 100000 and max 200000 give a 100000-byte buffer, then 165536, then
    // 200000, then the probe.
    bytes->resize(std::min(expected, max_bytes));
    size_t done = 0;
    *longer = false;
    for (;;) {
        if (done == bytes->size()) {
            if (done == max_bytes) {
                // The buffer is full at exactly max_bytes; one more byte tells whether the file
                // goes on. A read of 0 means it ends exactly at the limit, which is not refused.
                uint8_t probe;
                ssize_t more;
                do
                    more = fault_point(FAULT_READ) ? (errno = EIO, -1) : read(fd, &probe, 1);
                while (more < 0 && errno == EINTR);
                if (more < 0)
                    return false;
                *longer = more > 0;
                break;
            }
            bytes->resize(done + std::min<size_t>(max_bytes - done, 65536));
        }
        ssize_t got =
            fault_point(FAULT_READ) ? (errno = EIO, -1) : read(fd, bytes->data() + done, bytes->size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        done += size_t(got);
    }
    // Trims to what was actually read, for a file that shrank after fstat.
    bytes->resize(done);
    return true;
}

bool host_read_file(const char* path, size_t max_bytes, std::vector<uint8_t>* bytes, const char** reason)
{
    struct stat st;
    int fd = host_open_regular(path, &st, reason);
    if (fd < 0)
        return false;
    // A refusal from the stat size before reading anything; growth past the limit during the read
    // is still caught through longer.
    if (uint64_t(st.st_size) > max_bytes) {
        close(fd);
        return host_refuse(reason, HOST_TOO_LARGE);
    }
    bool longer = false;
    bool read = host_read_up_to(fd, size_t(st.st_size), max_bytes, bytes, &longer);
    close(fd);
    // Bytes beyond the limit give HOST_TOO_LARGE, a failed read HOST_READ_FAILED; either way
    // *bytes may already hold part of the file.
    if (!read || longer)
        return host_refuse(reason, read ? HOST_TOO_LARGE : HOST_READ_FAILED);
    return true;
}

bool host_read_head(const char* path, size_t max_bytes, std::vector<uint8_t>* bytes, const char** reason)
{
    struct stat st;
    int fd = host_open_regular(path, &st, reason);
    if (fd < 0)
        return false;
    bool longer = false;
    // longer is ignored here: a file beyond max_bytes just yields its first max_bytes.
    bool read = host_read_up_to(fd, size_t(st.st_size), max_bytes, bytes, &longer);
    close(fd);
    return read || host_refuse(reason, HOST_READ_FAILED);
}

struct HostReader {
    int fd;
    // Counts down from max_bytes as bytes are returned.
    uint64_t left;  // of max_bytes
    const char* failure;
};

HostReader* host_reader_open(const char* path, uint64_t max_bytes, const char** reason)
{
    struct stat st;
    int fd = host_open_regular(path, &st, reason);
    if (fd < 0)
        return nullptr;
    if (uint64_t(st.st_size) > max_bytes) {
        close(fd);
        host_refuse(reason, HOST_TOO_LARGE);
        return nullptr;
    }
    return new HostReader{fd, max_bytes, nullptr};
}

size_t host_reader_read(HostReader* reader, void* buffer, size_t size)
{
    if (reader->failure)
        return 0;
    // One byte beyond the limit is asked for, so that a file that grew past it is seen to.
    size_t want = uint64_t(size) > reader->left ? size_t(reader->left) + 1 : size;
    ssize_t got;
    do
        got = fault_point(FAULT_READ) ? (errno = EIO, -1) : read(reader->fd, buffer, std::min(want, size));
    while (got < 0 && errno == EINTR);
    // Example: with left 10 and a 4096-byte buffer, want is 11; getting 11 bytes marks the file
    // too large, while getting 10 leaves left 0, and the next call asks for 1 byte, which only a
    // read of 0 at the end lets pass.
    if (got < 0 || uint64_t(got) > reader->left) {
        // The failure sticks: later reads return 0 at once, and host_reader_close reports it.
        reader->failure = got < 0 ? HOST_READ_FAILED : HOST_TOO_LARGE;
        return 0;
    }
    reader->left -= uint64_t(got);
    return size_t(got);
}

bool host_reader_close(HostReader* reader, const char** reason)
{
    const char* failure = reader->failure;
    close(reader->fd);
    delete reader;
    // The reader is freed whether or not it reports a failure.
    return !failure || host_refuse(reason, failure);
}

static bool host_write_all(int fd, uint64_t offset, const uint8_t* bytes, size_t size)
{
    while (size > 0) {
        // pwrite at an explicit offset needs no shared file position; a short write goes on from
        // where it stopped.
        ssize_t put = fault_point(FAULT_WRITE) ? (errno = ENOSPC, -1) : pwrite(fd, bytes, size, off_t(offset));
        if (put < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as a failure, so the loop cannot spin without progress.
        if (put <= 0)
            return false;
        bytes += put;
        offset += uint64_t(put);
        size -= size_t(put);
    }
    return true;
}

static mode_t host_new_file_mode()
{
    // The umask can only be read by setting it, so it is set and put back at once. Example: a
    // umask of 022 gives 0644.
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

struct HostOutput {
    int fd;
    mode_t mode;
    // Once set, later writes are skipped and the commit refuses.
    bool failed;  // a write failed: the commit fails
    std::string target;
    std::string temporary;
};

HostOutput* host_output_open(const char* path, const char** reason)
{
    struct stat st;
    mode_t mode;
    // Any stat failure, not only ENOENT, treats the target as new, with the umask's mode.
    if (stat(path, &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            host_refuse(reason, host_kind_reason(st.st_mode));
            return nullptr;
        }
        // 07777 keeps setuid, setgid and sticky bits as well as the permission bits.
        mode = st.st_mode & 07777;
    } else {
        mode = host_new_file_mode();
    }
    std::string target(path);
    size_t slash = target.rfind('/');
    // The folder keeps its trailing slash. Example: "out/data.bin" gives "out/" and "data.bin", so
    // the temporary is "out/.data.bin.XXXXXX"; with no slash it lies in the current folder.
    std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // A path ending in '/' names no file.
    if (name.empty()) {
        host_refuse(reason, HOST_FOLDER);
        return nullptr;
    }
    // A unique name: nothing already beside the target is opened, followed or overwritten.
    std::string temporary = folder + "." + name + ".XXXXXX";
    // mkostemp fills in the six X's and creates the file exclusively, with mode 0600 until the
    // commit's fchmod.
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        host_refuse(reason, HOST_WRITE_FAILED);
        return nullptr;
    }
    return new HostOutput{fd, mode, false, target, temporary};
}

bool host_output_write(HostOutput* output, uint64_t offset, const void* bytes, size_t size)
{
    if (!output->failed && !host_write_all(output->fd, offset, static_cast<const uint8_t*>(bytes), size))
        output->failed = true;
    return !output->failed;
}

bool host_output_commit(HostOutput* output, const char** reason)
{
    // Mode and fsync come before the rename, so the name never points at unflushed data; close
    // runs even after an earlier failure, so the descriptor is always released.
    bool written = !output->failed && fchmod(output->fd, output->mode) == 0 && fsync(output->fd) == 0;
    written = close(output->fd) == 0 && written;
    bool done = written && rename(output->temporary.c_str(), output->target.c_str()) == 0;
    // Any failure, the rename's included, removes the temporary, so the target keeps its old
    // content.
    if (!done)
        unlink(output->temporary.c_str());
    delete output;
    return done || host_refuse(reason, HOST_WRITE_FAILED);
}

void host_output_discard(HostOutput* output)
{
    close(output->fd);
    unlink(output->temporary.c_str());
    delete output;
}

bool host_replace_file(const char* path, const void* bytes, size_t size, const char** reason)
{
    HostOutput* output = host_output_open(path, reason);
    if (!output)
        return false;
    // The result may go unchecked: a failed write sets failed, and the commit then refuses.
    host_output_write(output, 0, bytes, size);
    return host_output_commit(output, reason);
}

bool host_same_file(const char* a, const char* b)
{
    struct stat sa, sb;
    // stat follows links, so a link and its target count as one file; if either path is missing,
    // the answer is false.
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool host_stderr_is_terminal()
{
    return isatty(STDERR_FILENO) == 1;
}
