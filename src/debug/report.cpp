// report.cpp -- warning and fatal reports over debug_message
#include "debug/report.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "debug/debug_sink.h"

static constexpr int REPORT_TEXT_SIZE = 1024;

// The message text is itself a format; it is expanded here and passed through "%s" so that
// the sink sees exactly the text the caller meant.
static void report_text(const char* format, va_list args)
{
    char text[REPORT_TEXT_SIZE];
    vsnprintf(text, sizeof text, format, args);
    debug_message("%s", text);
}

void report_warning(const char* source, int line, const char* format, ...)
{
    debug_message("Warning [%s - %d]:\n", source, line);
    va_list args;
    va_start(args, format);
    report_text(format, args);
    va_end(args);
}

void report_fatal(const char* source, int line, const char* format, ...)
{
    debug_message("Fatal [%s - %d]:\n", source, line);
    va_list args;
    va_start(args, format);
    report_text(format, args);
    va_end(args);
    exit(-1);
}
