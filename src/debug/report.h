// report.h -- the engine's report convention: a header line, then the message text
#pragma once

// "Warning [source - line]:\n" then the formatted message; the caller goes on.
void report_warning(const char* source, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

// "Fatal [source - line]:\n" then the message; ends the process with exit(-1) on any thread.
[[noreturn]] void report_fatal(const char* source, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
