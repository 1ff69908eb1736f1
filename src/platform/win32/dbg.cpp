// dbg.cpp -- debugger channel: standard error or the file named by CORVANE_DEBUG_LOG, and the
// debugger's own output
#include "platform/dbg.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win32/windows_host.h"

static HANDLE dbg_file = INVALID_HANDLE_VALUE;  // CORVANE_DEBUG_LOG's, else standard error
static INIT_ONCE dbg_once = INIT_ONCE_STATIC_INIT;

static BOOL CALLBACK dbg_open(PINIT_ONCE, PVOID, PVOID*)
{
    const char* path = getenv("CORVANE_DEBUG_LOG");
    if (path && *path)
        dbg_file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return TRUE;
}

static void dbg_write(HANDLE dbg_handle, const char* text)
{
    size_t left = strlen(text);
    // One write per message where possible, so that messages of two threads do not interleave.
    while (left > 0 && dbg_handle && dbg_handle != INVALID_HANDLE_VALUE) {
        DWORD wrote = 0;
        DWORD chunk = left > 0x10000000 ? 0x10000000 : static_cast<DWORD>(left);
        if (!WriteFile(dbg_handle, text, chunk, &wrote, nullptr) || wrote == 0)
            return;
        text += wrote;
        left -= wrote;
    }
}

void dbg_output(const char* text)
{
    InitOnceExecuteOnce(&dbg_once, dbg_open, nullptr, nullptr);
    OutputDebugStringA(text);
    // Standard error as it is now: it may have been given another file since the last message.
    dbg_write(dbg_file != INVALID_HANDLE_VALUE ? dbg_file : GetStdHandle(STD_ERROR_HANDLE), text);
}

void dbg_tell(const char* line)
{
    InitOnceExecuteOnce(&dbg_once, dbg_open, nullptr, nullptr);
    std::string text = std::string(line) + "\n";
    OutputDebugStringA(text.c_str());
    dbg_write(GetStdHandle(STD_ERROR_HANDLE), text.c_str());
    if (dbg_file != INVALID_HANDLE_VALUE)
        dbg_write(dbg_file, text.c_str());
}
