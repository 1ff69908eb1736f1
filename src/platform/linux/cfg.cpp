// cfg.cpp -- the user's settings files: one line each, replaced whole
#include "platform/cfg.h"
#include "platform/common/cfg_host.h"

#include "platform/linux/host_env.h"
#include "platform/linux/host_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// bus.cpp holds this lock around sd_bus_open_user, which reads the environment.
std::mutex host_env_lock;

bool cfg_folder(std::string* folder)
{
    const char* config = getenv("XDG_CONFIG_HOME");
    // Only absolute values are used. A relative XDG_CONFIG_HOME falls through to HOME, so
    // HOME=/home/u gives /home/u/.config/corvane.
    if (config && config[0] == '/') {
        *folder = std::string(config) + "/corvane";
        return true;
    }
    const char* home = getenv("HOME");
    if (home && home[0] == '/') {
        *folder = std::string(home) + "/.config/corvane";
        return true;
    }
    return false;
}

bool cfg_home_folder(std::string* folder)
{
    const char* home = getenv("HOME");
    if (!home || home[0] != '/')
        return false;
    *folder = home;
    return true;
}

bool cfg_host_read_head(const char* name, size_t max_bytes, std::vector<uint8_t>* bytes)
{
    std::string folder;
    const char* reason = nullptr;
    // The reason is dropped: a missing folder and an unreadable file both return false alike.
    return cfg_folder(&folder) && host_read_head((folder + "/" + name).c_str(), max_bytes, bytes, &reason);
}

// Creates the folder and the ones above it that are missing; the last one for the user alone.
static bool cfg_make_folder(const std::string& folder)
{
    // The search starts at index 1 to skip the leading slash. For "/home/u/.config/corvane" it
    // makes /home, /home/u and /home/u/.config with 0755, leaving existing ones alone, and then
    // corvane with 0700.
    for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
        std::string above = folder.substr(0, slash);
        if (mkdir(above.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

bool cfg_write_line(const char* name, const char* text)
{
    std::string folder;
    // A newline in text would break the one-line format, so such text is refused.
    if (strchr(text, '\n') || !cfg_folder(&folder) || !cfg_make_folder(folder))
        return false;
    std::string path = folder + "/" + name;
    std::string temporary = path + ".XXXXXX";
    // The temporary sits beside the target so rename replaces it in one step. mkstemp creates it
    // with mode 0600, which the settings file keeps.
    int fd = mkstemp(temporary.data());
    if (fd < 0)
        return false;
    FILE* file = fdopen(fd, "w");
    if (!file) {
        close(fd);
        unlink(temporary.c_str());
        return false;
    }
    bool ok = fprintf(file, "%s\n", text) >= 0;
    // Each step runs even after an earlier one failed, so the stream is always closed; ok stays
    // true only if all of them succeeded.
    ok = fflush(file) == 0 && ok;
    ok = fsync(fileno(file)) == 0 && ok;
    ok = fclose(file) == 0 && ok;
    if (ok && rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    unlink(temporary.c_str());
    return false;
}
