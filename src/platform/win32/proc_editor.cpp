// proc_editor.cpp -- the text editor on Windows: CORVANE_EDITOR, else the Notepad of the Windows
// folder, which every Windows has and which stays running until its window closes
#include "platform/proc.h"

#include <cstdio>
#include <cstdlib>

#include "platform/win32/windows_host.h"

namespace {

// The Windows folder ("C:\windows"), empty when the system does not say or it does not fit.
const char* proc_windows_folder()
{
    static char folder[MAX_PATH];
    UINT n = GetWindowsDirectoryA(folder, sizeof folder);
    if (n == 0 || n >= sizeof folder)
        folder[0] = '\0';
    return folder;
}

}  // namespace

bool proc_find_editor(char* host, size_t host_size, const char** wait_option)
{
    *wait_option = nullptr;
    const char* chosen = getenv("CORVANE_EDITOR");
    if (chosen && *chosen) {
        if (proc_find_program(chosen, host, host_size))
            return true;
        snprintf(host, host_size, "%s", chosen);
        return false;
    }
    // Notepad by its full path: a search would look in the program's and the working folder
    // first, where an add-on's files could hold a "notepad.exe" of their own.
    int n = snprintf(host, host_size, "%s\\notepad.exe", proc_windows_folder());
    return n > 0 && static_cast<size_t>(n) < host_size && GetFileAttributesA(host) != INVALID_FILE_ATTRIBUTES;
}

const char* proc_editor_folder()
{
    const char* folder = proc_windows_folder();
    return *folder ? folder : nullptr;
}
