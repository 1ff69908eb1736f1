// progress.h -- the one-line progress of a long command, on standard error when it is a terminal
#pragma once

#include <cstddef>
#include <cstdint>

// Rewrites the progress line (at most ten times a second of real time); nothing when standard error is not a
// terminal, so that logs and pipes get no progress.
void progress_show(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Clears the line, so that the next output starts on a clean one.
void progress_end();

// "m:ss.t" for a time in milliseconds.
void progress_time_text(uint32_t ms, char* text, size_t size);
