// support.h -- helpers shared by the unit tests
#pragma once

#include <string>

// Runs fn() with the debug channel redirected to a temporary file and returns what it printed.
std::string capture_debug_output(void (*fn)(void*), void* context);

// A fresh empty folder under $TMPDIR (else /tmp), removed with all it holds when the test
// program ends.
std::string make_temp_dir(const char* tag);

// Whether a death test's status is that of a process that report_fatal ended: exit(-1), 255 in
// a POSIX wait status, -1 itself on Windows.
bool ended_by_fatal_report(int status);

// Writes bytes to a file, returns false on failure.
bool write_file(const std::string& path, const void* data, size_t size);

// Writes a drive table to dir/drives, points CORVANE_DRIVES at it and reloads the drive table.
bool use_drive_table(const std::string& dir, const std::string& table);
// Forgets the test's drive table and reloads the defaults.
void drop_drive_table();
