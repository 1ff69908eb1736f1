// host_folder.cpp -- folders named by host paths, for the programs' --folder and strtool's paths
#include "platform/host_folder.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool host_is_folder(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool host_enter_folder(const char* path, const char** reason)
{
    if (chdir(path) == 0)
        return true;
    *reason = strerror(errno);
    return false;
}

bool host_make_folders(const std::string& path)
{
    // Each folder from the top down; one that exists already is taken as it is.
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        std::string folder = path.substr(0, end);
        if (!folder.empty() && mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
        if (end == std::string::npos)
            break;
    }
    return host_is_folder(path.c_str());
}

bool host_real_path(const char* path, std::string* real)
{
    char resolved[PATH_MAX];
    if (!realpath(path, resolved))
        return false;
    *real = resolved;
    return true;
}

std::string host_path_beside(const char* file, const std::string& name)
{
    const char* slash = strrchr(file, '/');
    if (name.empty() || name[0] == '/' || !slash)
        return name;
    return std::string(file, slash + 1) + name;
}
