// proc.cpp -- programs started with CreateProcessA: no shell, no inherited handles
#include "platform/proc.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/windows_host.h"

namespace {

// Process handles by ProcId (from 1); a reaped slot is never used again.
std::mutex proc_lock;
std::vector<HANDLE> proc_handles{nullptr};

// One argument as the C runtime splits a command line again: quoted when it holds a space, a
// tab or a quote, the backslashes before a quote (and before the closing one) doubled.
void proc_quote(const std::string& word, std::string* line)
{
    if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos) {
        *line += word;
        return;
    }
    *line += '"';
    size_t backslashes = 0;
    for (char c : word) {
        if (c == '\\') {
            backslashes++;
            continue;
        }
        if (c == '"')
            line->append(backslashes * 2 + 1, '\\');
        else
            line->append(backslashes, '\\');
        backslashes = 0;
        *line += c;
    }
    line->append(backslashes * 2, '\\');
    *line += '"';
}

bool proc_spawn(const std::string& program, const char* const* args, const char* folder, ProcId* proc)
{
    std::string line;
    proc_quote(program, &line);
    for (const char* const* a = args; a && *a; a++) {
        line += ' ';
        proc_quote(*a, &line);
    }
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info;
    if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder, &startup, &info))
        return false;
    CloseHandle(info.hThread);
    std::lock_guard<std::mutex> hold(proc_lock);
    proc_handles.push_back(info.hProcess);
    *proc = static_cast<ProcId>(proc_handles.size() - 1);
    return true;
}

// The file of a program path (relative ones from the working folder), or with search, of a bare
// name as the system finds it (the program's folder, the working folder, the system folders,
// PATH; ".exe" when it has no extension).
bool proc_file(const char* name, bool search, std::string* found)
{
    if (!name || !*name)
        return false;
    char path[MAX_PATH];
    char* file_part = nullptr;
    DWORD length = search && !strpbrk(name, "\\/:") ? SearchPathA(nullptr, name, ".exe", sizeof path, path, &file_part)
                                                    : GetFullPathNameA(name, sizeof path, path, &file_part);
    if (length == 0 || length >= sizeof path)
        return false;
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    *found = path;
    return true;
}

}  // namespace

bool proc_start(const char* dos_program, const char* const* args, const char* dos_folder, ProcId* proc)
{
    std::string program;
    return proc_file(dos_program, false, &program) && proc_spawn(program, args, dos_folder, proc);
}

bool proc_start_host(const char* host_program, const char* const* args, const char* dos_folder, ProcId* proc)
{
    std::string program;
    return proc_file(host_program, true, &program) && proc_spawn(program, args, dos_folder, proc);
}

bool proc_find_program(const char* name, char* host, size_t host_size)
{
    std::string found;
    if (!proc_file(name, true, &found) || found.size() >= host_size)
        return false;
    memcpy(host, found.c_str(), found.size() + 1);
    return true;
}

bool proc_wait(ProcId proc, int* exit_code)
{
    HANDLE process = nullptr;
    {
        std::lock_guard<std::mutex> hold(proc_lock);
        if (proc <= 0 || static_cast<size_t>(proc) >= proc_handles.size())
            return false;
        process = proc_handles[proc];
        proc_handles[proc] = nullptr;
    }
    if (!process)
        return false;
    DWORD code = 0;
    bool ok = WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(process, &code);
    CloseHandle(process);
    if (ok)
        *exit_code = static_cast<int>(code);
    return ok;
}
