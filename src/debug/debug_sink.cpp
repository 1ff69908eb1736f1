// debug_sink.cpp -- debug_message: format, filter, hand to the debugger channel
#include "debug/debug_sink.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/dbg.h"

static constexpr int DEBUG_BUFFER_SIZE = 1024;
static const char DEBUG_FILTER[] = "sleep_for";
static constexpr size_t DEBUG_FILTER_LENGTH = 9;
static std::atomic<const char* const*> debug_dropped{nullptr};

void debug_drop_prefixes(const char* const* prefixes)
{
    debug_dropped.store(prefixes);
}

static bool debug_is_dropped(const char* text)
{
    for (const char* const* p = debug_dropped.load(); p && *p; p++)
        if (strncmp(text, *p, strlen(*p)) == 0)
            return true;
    return false;
}

void debug_message(const char* format, ...)
{
    // Each call formats into its own buffer, so threads never share one; longer texts are cut
    // at 1023 characters. The extra byte holds the line end added below.
    char buffer[DEBUG_BUFFER_SIZE + 1];
    if (format) {
        va_list args;
        va_start(args, format);
        int n = vsnprintf(buffer, DEBUG_BUFFER_SIZE, format, args);
        va_end(args);
        if (n < 0)
            buffer[0] = '\0';
    } else {
        strcpy(buffer, "(null)");
    }
    if (strncmp(buffer, DEBUG_FILTER, DEBUG_FILTER_LENGTH) == 0 || debug_is_dropped(buffer))
        return;
    // Report texts carry no line end of their own; ending each message here keeps the log one
    // report per block instead of running the text into the next header.
    size_t length = strlen(buffer);
    if (length > 0 && buffer[length - 1] != '\n') {
        buffer[length] = '\n';
        buffer[length + 1] = '\0';
    }
    dbg_output(buffer);
}
