// dbg.h -- the debugger channel: standard error, or the file named by CORVANE_DEBUG_LOG
#pragma once

// Writes the text exactly as given, without adding a line end. Safe from any thread.
void dbg_output(const char* text);
