// debug_sink.h -- the one channel through which the audio engine prints
#pragma once

// printf-style; a null format prints "(null)"; messages beginning with "sleep_for" are dropped;
// a message that does not end in a line end gets one.
void debug_message(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Drops, besides, the messages that begin with one of the texts of a null-terminated list (null:
// none), until called again: for a tool that runs the engine on no sound device, whose notes
// about the device would mislead. Set it while no engine thread runs.
void debug_drop_prefixes(const char* const* prefixes);
