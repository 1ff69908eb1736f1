// host_folder.cpp -- folders named by host paths on Windows, for the programs' --folder
#include "platform/host_folder.h"

#include "platform/win32/windows_host.h"

namespace {

bool host_is_separator(char c)
{
    return c == '\\' || c == '/';
}

// "C:\...", "\\server\..." or "\..." (the current drive's root).
bool host_is_absolute(const std::string& path)
{
    return (!path.empty() && host_is_separator(path[0])) ||
           (path.size() > 2 && path[1] == ':' && host_is_separator(path[2]));
}

}  // namespace

bool host_is_folder(const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool host_enter_folder(const char* path, const char** reason)
{
    if (SetCurrentDirectoryA(path))
        return true;
    // The system's own words for the failure, kept until the next failure of this thread.
    static thread_local char words[256];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, GetLastError(),
                                  0, words, sizeof words, nullptr);
    while (length > 0 && (words[length - 1] == '\n' || words[length - 1] == '\r' || words[length - 1] == '.'))
        words[--length] = '\0';
    *reason = length > 0 ? words : "the folder cannot be entered";
    return false;
}

bool host_make_folders(const std::string& path)
{
    // Each folder from the top down; one that exists already (a drive's root among them) is taken
    // as it is.
    for (size_t end = path.find_first_of("\\/", 1);; end = path.find_first_of("\\/", end + 1)) {
        std::string folder = path.substr(0, end);
        if (!folder.empty() && !host_is_folder(folder.c_str()) && !CreateDirectoryA(folder.c_str(), nullptr) &&
            GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
        if (end == std::string::npos)
            break;
    }
    return host_is_folder(path.c_str());
}

bool host_real_path(const char* path, std::string* real)
{
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
        return false;
    char full[MAX_PATH];
    DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full)
        return false;
    *real = full;
    return true;
}

std::string host_path_beside(const char* file, const std::string& name)
{
    std::string path = file;
    size_t separator = path.find_last_of("\\/");
    if (name.empty() || host_is_absolute(name) || separator == std::string::npos)
        return name;
    return path.substr(0, separator + 1) + name;
}
