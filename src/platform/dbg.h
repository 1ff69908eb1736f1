// dbg.h -- the debugger channel: standard error, or the file named by CORVANE_DEBUG_LOG
#pragma once

// Writes the text exactly as given, without adding a line end. Safe from any thread.
void dbg_output(const char* text);

// Says one line to the user: on standard error, and in the debug log too when CORVANE_DEBUG_LOG
// names one. The line end is added. For failures that the screens keep silent about.
void dbg_tell(const char* line);
