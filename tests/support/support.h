// support.h -- helpers shared by the unit tests
#pragma once

#include <string>

// Runs fn() with the debug channel redirected to a temporary file and returns what it printed.
std::string capture_debug_output(void (*fn)(void*), void* context);

// A fresh empty folder under $TMPDIR (else /tmp), removed with all it holds when the test
// program ends.
std::string make_temp_dir(const char* tag);

// The same under /tmp itself, whatever TMPDIR says, for what has a short limit on its path (a
// Unix socket's address holds 107 bytes): its path does not grow with the clone's or the build's.
std::string make_short_temp_dir(const char* tag);

// Whether a death test's status is that of a process that report_fatal ended: exit(-1), 255 in
// a POSIX wait status, -1 itself on Windows.
bool ended_by_fatal_report(int status);

// Makes a folder and every missing folder above it; an existing one is taken as it is.
void make_path(const std::string& path);

// The path with links, "." and ".." resolved; the path itself when it does not resolve.
std::string canonical(const std::string& path);

// A whole file's bytes; empty when it cannot be read.
std::string slurp(const std::string& path);

// The process's working folder, empty when it cannot be told.
std::string working_folder();

// How many files and other handles the process holds open: a test compares the counts before and
// after what must leave none behind.
int open_handles();

// Keeps a test's working folder: the folder at its making is made the working folder again when it
// ends (a fixture's member is made before SetUp and ends after TearDown).
class SavedWorkingFolder {
public:
    SavedWorkingFolder();
    ~SavedWorkingFolder();
    SavedWorkingFolder(const SavedWorkingFolder&) = delete;
    SavedWorkingFolder& operator=(const SavedWorkingFolder&) = delete;

private:
    std::string folder_;
};

// Writes bytes to a file, returns false on failure.
bool write_file(const std::string& path, const void* data, size_t size);

// Sets an environment variable for the rest of the process; a null value removes it.
void set_env(const char* name, const char* value);

// Makes one folder whose parent exists; false when it cannot or the name is taken.
bool make_folder(const std::string& path);

// Why this host takes no drive table from a test, or null where it does: on Windows the system's
// drives are the drive table. A test whose subject is the table's letters skips there, saying so.
const char* drive_table_unavailable();

// Writes a drive table to dir/drives, points CORVANE_DRIVES at it and reloads the drive table.
// False where drive_table_unavailable() says why.
bool use_drive_table(const std::string& dir, const std::string& table);
// Points the drive lookup at a mount table of the test's (in the format of /proc/self/mountinfo)
// in place of the system's; drop_drive_table forgets it. False where drive_table_unavailable() says why.
bool use_mount_table(const std::string& path);
// Forgets the test's drive table and mount table, and reloads the defaults.
void drop_drive_table();

// Mounts a tmpfs of the given size (as mount's size=, e.g. "64k") on the folder, to fill up: a
// full disk. False with the reason when this machine does not allow mounting (not root, a
// container, Windows); the test then skips, saying so. unmount_folder takes it away again.
bool mount_small_tmpfs(const std::string& folder, const char* size, std::string* reason);
void unmount_folder(const std::string& folder);

// Mounts the faulty mirror (tests/support/faulty_mirror.c, built as bin/faulty_mirror) of the
// source folder on mount (made here): read-only, its reads failing as the rules file says at each
// read. False with the reason when this machine has no FUSE; the test then skips, saying
// so. mirror_unmount takes it away and waits for the mirror to end.
bool mirror_mount(const std::string& source, const std::string& mount, const std::string& rules, std::string* reason);
void mirror_unmount(const std::string& mount);
