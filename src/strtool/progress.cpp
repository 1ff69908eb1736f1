// progress.cpp -- the progress line: carriage return, text, erase to the end of the line
#include "strtool/progress.h"

#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "platform/linux/host_file.h"

// Paced by the real clock, which keeps running while the engine's clock is virtual.
static constexpr std::chrono::milliseconds PROGRESS_INTERVAL{100};

struct ProgressState {
    int terminal = -1;  // -1 until first asked
    bool shown = false;
    std::chrono::steady_clock::time_point last;
};
static ProgressState progress_state;

static bool progress_on()
{
    if (progress_state.terminal < 0)
        progress_state.terminal = host_stderr_is_terminal() ? 1 : 0;
    return progress_state.terminal == 1;
}

void progress_show(const char* format, ...)
{
    auto now = std::chrono::steady_clock::now();
    if (!progress_on() || (progress_state.shown && now - progress_state.last < PROGRESS_INTERVAL))
        return;
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    fprintf(stderr, "\r%s\033[K", text);
    fflush(stderr);
    progress_state.shown = true;
    progress_state.last = now;
}

void progress_end()
{
    if (!progress_state.shown)
        return;
    fprintf(stderr, "\r\033[K");
    fflush(stderr);
    progress_state.shown = false;
}

void progress_time_text(uint32_t ms, char* text, size_t size)
{
    snprintf(text, size, "%u:%02u.%u", ms / 60000, ms / 1000 % 60, ms / 100 % 10);
}
