// dbg.h -- the debugger channel: standard error, or the file named by CORVANE_DEBUG_LOG
#pragma once

#include <string>

// Writes the text exactly as given, without adding a line end. Safe from any thread.
void dbg_output(const char* text);

// A value as a message may quote it: at most DBG_QUOTE_MAX characters, with "…" after when it
// was longer, and line ends and other control characters shown as '?', so that a message stays
// one line whatever it was given.
constexpr size_t DBG_QUOTE_MAX = 200;
std::string dbg_quote(const char* value);

// Says one line to the user: on standard error, and in the debug log too when CORVANE_DEBUG_LOG
// names one. The line end is added. For failures that the screens keep silent about.
void dbg_tell(const char* line);
