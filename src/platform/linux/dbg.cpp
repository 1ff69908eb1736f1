// dbg.cpp -- debugger channel on a file descriptor
#include "platform/dbg.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

// The descriptor is stderr until dbg_open, which call_once runs on first use from any thread.
static int dbg_fd = -1;
static std::once_flag dbg_once;

static void dbg_open()
{
    dbg_fd = STDERR_FILENO;
    // CORVANE_DEBUG_LOG names a file that output is appended to; if it cannot be opened, output
    // stays on stderr.
    const char* path = getenv("CORVANE_DEBUG_LOG");
    if (path && *path) {
        int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0)
            dbg_fd = fd;
    }
}

static void dbg_write(int fd, const char* text)
{
    size_t left = strlen(text);
    // One write per message where possible, so that messages of two threads do not interleave.
    while (left > 0) {
        ssize_t n = write(fd, text, left);
        // A short write goes on with the rest, while an error other than EINTR drops the remainder
        // silently.
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        text += n;
        left -= (size_t)n;
    }
}

void dbg_output(const char* text)
{
    std::call_once(dbg_once, dbg_open);
    dbg_write(dbg_fd, text);
}

void dbg_tell(const char* line)
{
    std::call_once(dbg_once, dbg_open);
    std::string text = std::string(line) + "\n";
    // The line always goes to stderr, and also to the log file when one is open, so it is never
    // written twice to stderr.
    dbg_write(STDERR_FILENO, text.c_str());
    if (dbg_fd != STDERR_FILENO)
        dbg_write(dbg_fd, text.c_str());
}
