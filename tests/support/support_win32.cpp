// support_win32.cpp -- the helpers shared by the unit tests, on Windows (no drive tables there:
// the system's drives are the drive table)
#include "support/support.h"

#include <windows.h>

#include <cstdio>
#include <vector>

std::string capture_debug_output(void (*fn)(void*), void* context)
{
    // The debug channel writes to standard error unless CORVANE_DEBUG_LOG is set (never in tests).
    char folder[MAX_PATH], path[MAX_PATH];
    if (!GetTempPathA(sizeof folder, folder) || !GetTempFileNameA(folder, "dbg", 0, path))
        return std::string();
    HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    fflush(stderr);
    HANDLE saved = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_ERROR_HANDLE, file);
    fn(context);
    SetStdHandle(STD_ERROR_HANDLE, saved);
    CloseHandle(file);
    std::string text = slurp(path);
    DeleteFileA(path);
    return text;
}

int open_handles()
{
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return static_cast<int>(count);
}

bool ended_by_fatal_report(int status)
{
    return status == -1;
}

namespace {

std::vector<std::string> temp_dirs;  // made by this process, removed when it ends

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
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);  // a test may leave files read-only
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                remove_tree(path);
            else
                DeleteFileA(path.c_str());
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(dir.c_str());
}

void remove_temp_dirs()
{
    for (const std::string& dir : temp_dirs)
        remove_tree(dir);
}

}  // namespace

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
        if (temp_dirs.empty())
            atexit(remove_temp_dirs);
        temp_dirs.push_back(dir);
        return dir;
    }
    return std::string();
}
