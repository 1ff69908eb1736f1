// cfg.cpp -- the user's settings files in %APPDATA%\corvane: one line each, replaced whole
#include "platform/cfg.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win32/windows_host.h"

#include <shlobj.h>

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

bool cfg_read_line(const char* name, char* text, size_t size)
{
    std::string folder;
    if (!cfg_folder(&folder) || size < 2)
        return false;
    FILE* file = fopen((folder + "\\" + name).c_str(), "r");
    if (!file)
        return false;
    bool ok = fgets(text, static_cast<int>(size), file) != nullptr;
    fclose(file);
    if (!ok)
        return false;
    size_t length = strlen(text);
    if (length > 0 && text[length - 1] == '\n')
        text[--length] = '\0';
    else if (length == size - 1)
        return false;  // the line went on past the buffer
    return length > 0;
}

bool cfg_write_line(const char* name, const char* text)
{
    std::string folder;
    if (strchr(text, '\n') || !cfg_folder(&folder))
        return false;
    if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    std::string path = folder + "\\" + name;
    char temporary[MAX_PATH];
    if (!GetTempFileNameA(folder.c_str(), "cfg", 0, temporary))
        return false;
    HANDLE file = CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool ok = file != INVALID_HANDLE_VALUE;
    if (ok) {
        std::string line = std::string(text) + "\n";
        DWORD wrote = 0;
        ok = WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &wrote, nullptr) && wrote == line.size();
        ok = FlushFileBuffers(file) && ok;
        ok = CloseHandle(file) && ok;
    }
    if (ok && MoveFileExA(temporary, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    DeleteFileA(temporary);
    return false;
}
