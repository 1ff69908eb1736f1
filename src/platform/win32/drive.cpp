// drive.cpp -- DOS paths on the host that has them: the drive table is the system's own
#include "platform/drive.h"

#include <cctype>
#include <cstring>
#include <string>

#include "platform/win32/windows_host.h"

namespace {

bool drive_copy(const char* from, char* to, size_t size)
{
    if (!from)
        return false;
    size_t length = strlen(from);
    if (length >= size)
        return false;
    memcpy(to, from, length + 1);
    return true;
}

// "d:", "d:\" or "d:/" as the root "D:\"; false for anything else.
bool drive_root(const char* given, std::string* root)
{
    if (!given || !isalpha(static_cast<unsigned char>(given[0])) || given[1] != ':')
        return false;
    if (given[2] != '\0' && !((given[2] == '\\' || given[2] == '/') && given[3] == '\0'))
        return false;
    *root = std::string(1, static_cast<char>(toupper(static_cast<unsigned char>(given[0])))) + ":\\";
    return true;
}

// Whether the letter is in the system's drive table.
bool drive_letter_present(char letter)
{
    char strings[4 * 26 + 2];
    DWORD length = GetLogicalDriveStringsA(sizeof strings, strings);
    if (length == 0 || length > sizeof strings)
        return false;
    for (const char* at = strings; *at; at += strlen(at) + 1) {
        if (toupper(static_cast<unsigned char>(*at)) == letter)
            return true;
    }
    return false;
}

DWORD drive_attributes(const char* dos_path)
{
    return dos_path && *dos_path ? GetFileAttributesA(dos_path) : INVALID_FILE_ATTRIBUTES;
}

}  // namespace

bool drive_to_host(const char* dos_path, char* host, size_t host_size)
{
    return drive_copy(dos_path, host, host_size);
}

bool drive_from_host(const char* host_path, char* dos, size_t dos_size)
{
    return drive_copy(host_path, dos, dos_size);
}

int drive_type(const char* root)
{
    std::string normal;
    if (!drive_root(root, &normal) || !drive_letter_present(normal[0]))
        return DRIVE_NO_ROOT_DIR;
    return static_cast<int>(GetDriveTypeA(normal.c_str()));
}

bool drive_volume_label(const char* root, char* label, size_t label_size)
{
    std::string normal;
    char name[MAX_PATH + 1];
    if (!drive_root(root, &normal) ||
        !GetVolumeInformationA(normal.c_str(), name, sizeof name, nullptr, nullptr, nullptr, nullptr, 0))
        return false;
    return drive_copy(name, label, label_size);
}

bool drive_get_cwd(char* dos, size_t dos_size)
{
    char folder[DRIVE_PATH_SIZE];
    DWORD length = GetCurrentDirectoryA(sizeof folder, folder);
    return length > 0 && length < sizeof folder && drive_copy(folder, dos, dos_size);
}

bool drive_set_cwd(const char* dos_path)
{
    return dos_path && SetCurrentDirectoryA(dos_path) != 0;
}

bool drive_exists(const char* dos_path)
{
    return drive_attributes(dos_path) != INVALID_FILE_ATTRIBUTES;
}

bool drive_folder_exists(const char* dos_path)
{
    DWORD attributes = drive_attributes(dos_path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The system keeps its drive table up to date itself: there is nothing to read again.
void drive_reload() {}

// Windows mounts disc images itself (they open as a drive from the desktop): launchpad reads none.
bool drive_use_disc_image(const char* host_path)
{
    return host_path == nullptr;
}
