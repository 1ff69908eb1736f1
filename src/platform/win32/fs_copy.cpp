// fs_copy.cpp -- whole-file operations over the Win32 file calls
#include "platform/fs_copy.h"

#include <string>

#include "platform/drive.h"
#include "platform/fault.h"
#include "platform/win32/windows_host.h"

namespace {

bool fs_host(const char* dos_path, std::string* host)
{
    char buffer[DRIVE_PATH_SIZE];
    if (!dos_path || !drive_to_host(dos_path, buffer, sizeof buffer))
        return false;
    *host = buffer;
    return true;
}

DWORD fs_attributes(const char* path)
{
    std::string host;
    return fs_host(path, &host) ? GetFileAttributesA(host.c_str()) : INVALID_FILE_ATTRIBUTES;
}

// The folder that holds a path ("." for a bare name).
std::string fs_folder_of(const std::string& path)
{
    size_t slash = path.find_last_of("\\/:");
    if (slash == std::string::npos)
        return ".";
    if (path[slash] == ':')
        return path.substr(0, slash + 1);
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

}  // namespace

bool fs_copy_file(const char* src, const char* dst)
{
    std::string from, to;
    if (!fs_host(src, &from) || !fs_host(dst, &to))
        return false;
    // The copy is made under a new name beside dst and then takes dst's place, so dst is
    // never left half written and a copy that fails leaves nothing behind.
    char temporary[MAX_PATH];
    if (!GetTempFileNameA(fs_folder_of(to).c_str(), "cpy", 0, temporary))
        return false;
    // The one call both reads and writes.
    if (fault_point(FAULT_READ) || fault_point(FAULT_WRITE) || !CopyFileA(from.c_str(), temporary, FALSE)) {
        DeleteFileA(temporary);
        return false;
    }
    // A read-only file cannot be renamed over; its attribute goes first.
    DWORD existing = GetFileAttributesA(to.c_str());
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesA(to.c_str(), existing & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    if (MoveFileExA(temporary, to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    // The copy carries src's read-only attribute, which would keep it from being removed.
    SetFileAttributesA(temporary, FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(temporary);
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesA(to.c_str(), existing);
    return false;
}

bool fs_exists(const char* path)
{
    DWORD attributes = fs_attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool fs_is_read_only(const char* path, bool* read_only)
{
    DWORD attributes = fs_attributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    *read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    return true;
}

bool fs_clear_read_only(const char* path)
{
    std::string host;
    if (!fs_host(path, &host))
        return false;
    DWORD attributes = GetFileAttributesA(host.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    return SetFileAttributesA(host.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)) != 0;
}

bool fs_free_space(const char* path, uint64_t* bytes)
{
    std::string host;
    ULARGE_INTEGER available;
    if (!fs_host(path, &host) || !GetDiskFreeSpaceExA(host.c_str(), &available, nullptr, nullptr))
        return false;
    *bytes = available.QuadPart;
    return true;
}
