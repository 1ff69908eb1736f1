// support_win32.cpp -- the helpers shared by the unit tests, on Windows (no drive tables there:
// the system's drives are the drive table)
#include "support/support.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

// Points the process's standard error handle at a fresh temporary file while fn runs, then returns
// what the file holds and deletes it. Anything the debug channel writes to that handle during the
// call becomes the returned text. An empty string comes back when no temporary name can be had.
std::string capture_debug_output(void (*fn)(void*), void* context)
{
    // The debug channel writes to standard error unless CORVANE_DEBUG_LOG is set (never in tests).
    char folder[MAX_PATH], path[MAX_PATH];
    if (!GetTempPathA(sizeof folder, folder) || !GetTempFileNameA(folder, "dbg", 0, path))
        return std::string();
    HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    // Pushes out whatever the C runtime still buffers for standard error, so earlier output goes
    // to the old handle and not into the capture.
    fflush(stderr);
    HANDLE saved = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_ERROR_HANDLE, file);
    fn(context);
    // The saved handle is put back before the file is closed, so later writes never reach a closed
    // handle.
    SetStdHandle(STD_ERROR_HANDLE, saved);
    CloseHandle(file);
    // Read only after CloseHandle, so every write has reached the file.
    std::string text = slurp(path);
    DeleteFileA(path);
    return text;
}

// Counts the process's open kernel handles; the count stays 0 if the query fails.
int open_handles()
{
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return static_cast<int>(count);
}

// Used as the EXPECT_EXIT predicate: on this host a fatal report counts as having ended the
// process when the exit status is -1.
bool ended_by_fatal_report(int status)
{
    return status == -1;
}

namespace {

// Filled by make_temp_dir and walked once at exit by remove_temp_dirs.
std::vector<std::string> temp_dirs;  // made by this process, removed when it ends

// Deletes depth first: files and subfolders go before the folder itself, since RemoveDirectoryA
// takes only an empty folder. "." and ".." are skipped so the walk never climbs out or loops, and
// every failure is ignored.
void remove_tree(const std::string& dir)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((dir + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name == "." || name == "..")
                continue;
            std::string path = dir + "\\" + name;
            // Clearing the attributes first matters because a read-only entry would otherwise
            // refuse deletion.
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);  // a test may leave files read-only
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                remove_tree(path);
            else
                DeleteFileA(path.c_str());
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    // Runs after the search handle is closed, when the contents have been removed.
    RemoveDirectoryA(dir.c_str());
}

void remove_temp_dirs()
{
    for (const std::string& dir : temp_dirs)
        remove_tree(dir);
}

}  // namespace

std::string make_short_temp_dir(const char* tag)
{
    return make_temp_dir(tag);  // the temporary folder's path is short already
}

// Builds the name from the tag, the process id and the tick count plus the attempt number. For
// example, tag "cfg-line" in process 4242 at tick 1000 tries corvane-cfg-line-4242-1000, then
// -1001 if that exists. It gives up with an empty string after 1000 tries.
std::string make_temp_dir(const char* tag)
{
    char base[MAX_PATH];
    if (!GetTempPathA(sizeof base, base))
        return std::string();
    for (unsigned attempt = 0; attempt < 1000; attempt++) {
        std::string dir = std::string(base) + "corvane-" + tag + "-" + std::to_string(GetCurrentProcessId()) + "-" +
                          std::to_string(GetTickCount() + attempt);
        if (!CreateDirectoryA(dir.c_str(), nullptr))
            continue;
        // The cleanup is registered only with the first folder, so atexit runs it once however
        // many folders are made.
        if (temp_dirs.empty())
            atexit(remove_temp_dirs);
        temp_dirs.push_back(dir);
        return dir;
    }
    return std::string();
}

void set_env(const char* name, const char* value)
{
    _putenv_s(name, value ? value : "");  // an empty value removes the variable
}

bool make_folder(const std::string& path)
{
    return CreateDirectoryA(path.c_str(), nullptr) != 0;
}

// Creates each ancestor in turn, then the path itself, ignoring errors such as folders that
// already exist. The search starts at index 3 so that a drive prefix like "C:\" is never cut to
// "C:".
void make_path(const std::string& path)
{
    for (size_t at = path.find_first_of("/\\", 3); at != std::string::npos; at = path.find_first_of("/\\", at + 1))
        CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
    CreateDirectoryA(path.c_str(), nullptr);
}

// Returns path unchanged when the call fails or the full path would not fit in MAX_PATH.
std::string canonical(const std::string& path)
{
    char full[MAX_PATH];
    DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    return length && length < sizeof full ? full : path;
}

std::string working_folder()
{
    char folder[MAX_PATH];
    DWORD length = GetCurrentDirectoryA(sizeof folder, folder);
    // An empty string here makes SavedWorkingFolder's destructor abort.
    return length && length < sizeof folder ? folder : "";
}

SavedWorkingFolder::SavedWorkingFolder() : folder_(working_folder()) {}

SavedWorkingFolder::~SavedWorkingFolder()
{
    // Every later test would run in the wrong folder: nothing after this can be trusted.
    if (folder_.empty() || !SetCurrentDirectoryA(folder_.c_str())) {
        fprintf(stderr, "cannot return to the working folder %s\n", folder_.c_str());
        abort();
    }
}

const char* drive_table_unavailable()
{
    return "Windows takes no drive table: its drives are the system's own";
}

// Every table is refused on this host, as is every mount below; the unmount and drop calls do
// nothing.
bool use_drive_table(const std::string&, const std::string&)
{
    return false;
}

bool use_mount_table(const std::string&)
{
    return false;
}

void drop_drive_table() {}

// reason must point to a string: it is written unconditionally.
bool mount_small_tmpfs(const std::string&, const char*, std::string* reason)
{
    *reason = "Windows mounts no tmpfs";
    return false;
}

void unmount_folder(const std::string&) {}

bool mirror_mount(const std::string&, const std::string&, const std::string&, std::string* reason)
{
    *reason = "Windows has no FUSE for the faulty mirror";
    return false;
}

void mirror_unmount(const std::string&) {}
