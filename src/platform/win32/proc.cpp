// proc.cpp -- programs started with CreateProcessA: no shell, no inherited handles
#include "platform/proc.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/windows_host.h"

namespace {

thread_local std::string proc_failure;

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

// The system's own words for the last error, after the program's name.
bool proc_fail(const char* program)
{
    char words[512] = "";
    DWORD error = GetLastError();
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, words, sizeof words,
                   nullptr);
    size_t n = strlen(words);
    while (n > 0 && (words[n - 1] == '\r' || words[n - 1] == '\n' || words[n - 1] == ' '))
        words[--n] = '\0';
    proc_failure = std::string(program ? program : "") + ": " + (n ? words : "cannot be started");
    return false;
}

}  // namespace

bool proc_start(const char* dos_program, const char* const* args, const char* dos_folder, ProcId* proc)
{
    std::string program;
    if (!proc_file(dos_program, false, &program) || !proc_spawn(program, args, dos_folder, proc))
        return proc_fail(program.empty() ? dos_program : program.c_str());
    return true;
}

bool proc_start_host(const char* host_program, const char* const* args, const char* dos_folder, ProcId* proc)
{
    std::string program;
    if (!proc_file(host_program, true, &program) || !proc_spawn(program, args, dos_folder, proc))
        return proc_fail(program.empty() ? host_program : program.c_str());
    return true;
}

// A helper started here is a GUI-subsystem program with no console: it has no words to discard.
bool proc_start_quiet(const char* host_program, const char* const* args, ProcId* proc)
{
    return proc_start_host(host_program, args, nullptr, proc);
}

const char* proc_start_failure()
{
    return proc_failure.c_str();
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
