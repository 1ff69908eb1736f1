// debug_sink.h -- the one channel through which the audio engine prints
#pragma once

// printf-style; a null format prints "(null)"; messages beginning with "sleep_for" are dropped;
// a message that does not end in a line end gets one.
void debug_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
