// console.cpp -- the console of the Windows programs, which are GUI programs: no console opens
// beside their windows, so their words (--help, --version, the reasons they end) go to the console
// that started them, or when there is none, what they wrote on standard output is shown in a
// message box as they end. Linked into each program, it runs before main.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win32/windows_host.h"

namespace {

// A standard handle that leads somewhere: a console, a file or a pipe the starter gave.
bool console_handle_usable(DWORD which)
{
    HANDLE handle = GetStdHandle(which);
    return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// Reopens a stream the C runtime left unconnected on the console just attached.
void console_reopen(DWORD which, FILE* stream)
{
    if (!console_handle_usable(which) && freopen("CONOUT$", "w", stream))
        setvbuf(stream, nullptr, _IONBF, 0);
}

// The program's name, for the message box's caption.
std::string console_program_name()
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string name(path, n < sizeof path ? n : 0);
    name.erase(0, name.find_last_of("\\/") + 1);
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// With no console, standard output goes to a file of its own, shown when the program ends.
std::string console_captured;

bool console_capture_output()
{
    char folder[MAX_PATH], file[MAX_PATH];
    DWORD n = GetTempPathA(sizeof folder, folder);
    if (n == 0 || n >= sizeof folder || !GetTempFileNameA(folder, "cvn", 0, file))
        return false;
    if (freopen(file, "w+", stdout)) {
        console_captured = file;
        return true;
    }
    DeleteFileA(file);
    return false;
}

// At exit, before the C runtime closes its streams.
void console_show_captured()
{
    fflush(stdout);
    std::string text;
    if (fseek(stdout, 0, SEEK_SET) == 0) {
        char chunk[1024];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, stdout)) > 0)
            text.append(chunk, n);
    }
    fclose(stdout);
    DeleteFileA(console_captured.c_str());
    if (!text.empty())
        MessageBoxA(nullptr, text.c_str(), console_program_name().c_str(), MB_OK | MB_ICONINFORMATION);
}

bool console_prepare()
{
    bool out_usable = console_handle_usable(STD_OUTPUT_HANDLE);
    bool err_usable = console_handle_usable(STD_ERROR_HANDLE);
    if (out_usable && err_usable)
        return true;  // a terminal's pipes, a file: the starter chose where the words go
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        console_reopen(STD_OUTPUT_HANDLE, stdout);
        console_reopen(STD_ERROR_HANDLE, stderr);
        return true;
    }
    if (!out_usable && console_capture_output())
        atexit(console_show_captured);
    return true;
}

const bool console_prepared = console_prepare();

}  // namespace
