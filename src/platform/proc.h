// proc.h -- starting programs and waiting for them
#pragma once

#include <cstddef>
#include <cstdint>

// Identifies a started program until proc_wait has reaped it.
using ProcId = int;

// Starts the program at a DOS path (relative names from the working folder) with the arguments
// of a null-terminated list (null for none), in the DOS folder given (null: the working folder).
// The environment is inherited, no shell runs and no descriptor leaks. A Windows program (a file
// beginning with "MZ") is started through the runner (CORVANE_RUNNER, else wine on PATH); without
// a runner it fails like a missing file. A Windows program inside a Wine prefix runs with
// WINEPREFIX set to that prefix; one outside any prefix is not started while WINEPREFIX names a
// folder that does not exist (wine would make a new prefix there). False when the program cannot
// be started: proc_start_failure then says why.
bool proc_start(const char* dos_program, const char* const* args, const char* dos_folder, ProcId* proc);

// Why the last start on this thread failed, in one line for the user that names the program's
// path and, where there is one, what to do.
const char* proc_start_failure();

// As proc_start for a host program: a path, or a bare name searched for on PATH.
bool proc_start_host(const char* host_program, const char* const* args, const char* dos_folder, ProcId* proc);

// As proc_start_host, with the program's standard output and error discarded: for helpers whose
// words (and their runner's) mean nothing to the user.
bool proc_start_quiet(const char* host_program, const char* const* args, ProcId* proc);

// Finds a bare program name on PATH (a name with a slash is checked as it is). False when no
// executable file is found or its path does not fit in host_size.
bool proc_find_program(const char* name, char* host, size_t host_size);

// The desktop's text editor: CORVANE_EDITOR when set and not empty (a name on PATH or a path),
// else the first of the known desktop editors found on PATH. Writes its host path and, for a
// known editor however named, the option that keeps it running until its window closes (null:
// none needed). False when there is none, with host holding the program path that was tried
// (CORVANE_EDITOR's value, or the first known editor in the system's program folder).
bool proc_find_editor(char* host, size_t host_size, const char** wait_option);

// The folder the text editor runs in: on Windows its own folder, where Windows' editor has always
// run; null elsewhere (the caller's working folder).
const char* proc_editor_folder();

// Waits without time-out for the program to end. The exit code is its status, or 128 plus the
// signal that ended it. False when proc is not a started program.
bool proc_wait(ProcId proc, int* exit_code);
