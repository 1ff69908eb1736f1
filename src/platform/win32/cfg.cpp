// cfg.cpp -- the user's settings files in %APPDATA%\corvane: one line each, replaced whole
#include "platform/cfg.h"
#include "platform/common/cfg_host.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/win32/windows_host.h"

#include <shlobj.h>

// Yields the roaming application-data folder with "\corvane" appended; the folder itself may not
// exist yet.
bool cfg_folder(std::string* folder)
{
    char appdata[MAX_PATH];
    if (SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appdata) != S_OK)
        return false;
    *folder = std::string(appdata) + "\\corvane";
    return true;
}

bool cfg_home_folder(std::string* folder)
{
    char profile[MAX_PATH];
    if (SHGetFolderPathA(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, profile) != S_OK)
        return false;
    *folder = profile;
    return true;
}

// Reads at most max_bytes from the start of the named settings file, in pieces of at most 1 MiB;
// for example, a 100-byte file with max_bytes of 3 MiB takes one read of 100 bytes, then a read of
// 0 ends the loop.
bool cfg_host_read_head(const char* name, size_t max_bytes, std::vector<uint8_t>* bytes)
{
    std::string folder;
    if (!cfg_folder(&folder))
        return false;
    // A folder does not open without backup semantics; a pipe or a device is refused by its type.
    HANDLE file = CreateFileA((folder + "\\" + name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // Anything but a disk file leaves ok false, so the loop is skipped and the result is empty.
    bool ok = GetFileType(file) == FILE_TYPE_DISK;
    bytes->assign(max_bytes, 0);
    size_t got = 0;
    while (ok && got < max_bytes) {
        DWORD chunk = 0;
        DWORD want = static_cast<DWORD>(std::min<size_t>(max_bytes - got, 1u << 20));
        ok = ReadFile(file, bytes->data() + got, want, &chunk, nullptr) != 0;
        if (chunk == 0)
            break;
        got += chunk;
    }
    CloseHandle(file);
    // Trims the buffer to what was read, or to nothing on any failure.
    bytes->resize(ok ? got : 0);
    return ok;
}

bool cfg_write_line(const char* name, const char* text)
{
    std::string folder;
    // A newline in text is refused, so the file always holds exactly one line.
    if (strchr(text, '\n') || !cfg_folder(&folder))
        return false;
    if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    std::string path = folder + "\\" + name;
    char temporary[MAX_PATH];
    // The temporary file sits in the same folder, so the move below renames it over path whole and
    // a reader never sees a partial line.
    if (!GetTempFileNameA(folder.c_str(), "cfg", 0, temporary))
        return false;
    HANDLE file = CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool ok = file != INVALID_HANDLE_VALUE;
    if (ok) {
        std::string line = std::string(text) + "\n";
        DWORD wrote = 0;
        ok = WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &wrote, nullptr) && wrote == line.size();
        // Flushed before the rename, so the replacement reaches the disk first.
        ok = FlushFileBuffers(file) && ok;
        ok = CloseHandle(file) && ok;
    }
    if (ok && MoveFileExA(temporary, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    // GetTempFileNameA already created the temporary file, so every failure removes it.
    DeleteFileA(temporary);
    return false;
}
