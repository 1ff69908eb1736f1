// wine_prefix.cpp -- finding and reading the user's Wine prefix, without ever writing to it
#include "platform/linux/wine_prefix.h"

#include "platform/dbg.h"
#include "platform/drive.h"
#include "platform/linux/host_file.h"
#include "platform/linux/wine_reg.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

const char WINE_PREFIX_HEADER[] = "WINE REGISTRY Version 2";
// A large prefix's system.reg holds some megabytes; anything far beyond is not one.
const size_t WINE_PREFIX_MAX_REG = 256u * 1024 * 1024;
const size_t WINE_PREFIX_MAX_LABEL_LINE = 4096;

bool wine_prefix_is_folder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The first limit bytes of a regular file; a FIFO or a device in its place is not waited on.
// False when it cannot be opened or read.
bool wine_prefix_read(const std::string& path, size_t limit, std::string* bytes)
{
    std::vector<uint8_t> read;
    const char* reason = nullptr;
    if (!host_read_head(path.c_str(), limit, &read, &reason))
        return false;
    bytes->assign(read.begin(), read.end());
    return true;
}

bool wine_prefix_is_file(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string wine_prefix_home()
{
    const char* home = getenv("HOME");
    if (home && home[0] == '/')
        return home;
    struct passwd pw, *found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir[0] == '/')
        return found->pw_dir;
    return std::string();
}

bool wine_prefix_populated(const std::string& prefix)
{
    std::string head;
    if (!wine_prefix_is_folder(prefix + "/dosdevices") ||
        !wine_prefix_read(prefix + "/system.reg", sizeof WINE_PREFIX_HEADER + 1, &head))
        return false;
    size_t end = head.find('\n');
    return head.substr(0, end) == WINE_PREFIX_HEADER;
}

int wine_prefix_type_of(const char* name)
{
    static const struct {
        const char* name;
        int type;
    } types[] = {
        {"cdrom", DRIVE_CDROM}, {"floppy", DRIVE_REMOVABLE}, {"network", DRIVE_REMOTE}, {"ramdisk", DRIVE_RAMDISK}};
    for (const auto& t : types) {
        if (strcasecmp(name, t.name) == 0)
            return t.type;
    }
    return DRIVE_FIXED;
}

// The types that system.reg names, by letter (-1: none), kept while the file stays the same by
// its size, time and inode: a reload of the drive table then does not parse megabytes again. The
// Wine server writes the file anew (a rename) when the registry changes.
struct WinePrefixTypes {
    bool valid;
    std::string path;
    dev_t device;
    ino_t inode;
    off_t size;
    timespec time;
    int types[WINE_PREFIX_LETTERS];
};
std::mutex wine_prefix_types_lock;
WinePrefixTypes wine_prefix_types = {};

bool wine_prefix_same_file(const WinePrefixTypes& known, const std::string& path, const struct stat& st)
{
    return known.valid && known.path == path && known.device == st.st_dev && known.inode == st.st_ino &&
           known.size == st.st_size && known.time.tv_sec == st.st_mtim.tv_sec &&
           known.time.tv_nsec == st.st_mtim.tv_nsec;
}

// Types by letter from the registry's Software\Wine\Drives values ("d:"="cdrom").
void wine_prefix_parse_types(const std::string& prefix, int* types)
{
    std::fill(types, types + WINE_PREFIX_LETTERS, -1);
    std::vector<WineRegValue> values;
    if (!wine_prefix_read_system_reg_key(prefix, "Software\\Wine\\Drives", false, &values))
        return;
    for (const WineRegValue& v : values) {
        const std::string& n = v.name;
        if (n.size() != 2 || n[1] != ':' || !isalpha(static_cast<unsigned char>(n[0])) || v.data.empty())
            continue;
        int letter = tolower(static_cast<unsigned char>(n[0])) - 'a';
        std::string data(v.data.begin(), v.data.end());
        types[letter] = wine_prefix_type_of(data.c_str());  // stops at the terminator
    }
}

void wine_prefix_read_types(const std::string& prefix, WinePrefixDrive* drives)
{
    std::string path = prefix + "/system.reg";
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return;
    std::lock_guard<std::mutex> hold(wine_prefix_types_lock);
    if (!wine_prefix_same_file(wine_prefix_types, path, st)) {
        // Taken with the file's identity from before the read: a file replaced meanwhile differs
        // from it next time, and is read again then.
        wine_prefix_types = WinePrefixTypes{true, path, st.st_dev, st.st_ino, st.st_size, st.st_mtim, {}};
        wine_prefix_parse_types(prefix, wine_prefix_types.types);
    }
    for (int letter = 0; letter < WINE_PREFIX_LETTERS; letter++) {
        if (wine_prefix_types.types[letter] >= 0)
            drives[letter].type = wine_prefix_types.types[letter];
    }
}

// A server folder holds the live socket and the lock the server keeps while it runs.
bool wine_prefix_server_in(const std::string& folder)
{
    struct stat st;
    std::string socket_path = folder + "/socket";
    if (lstat(socket_path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != getuid())
        return false;
    // Non-blocking and checked, as every file opened for where it lies: a FIFO there is no lock.
    int fd = open((folder + "/lock").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    bool held = fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    close(fd);
    return held;
}

}  // namespace

bool wine_prefix_find(std::string* prefix)
{
    const char* given = getenv("WINEPREFIX");
    std::string folder;
    if (given && *given) {
        if (given[0] != '/')
            return false;  // wine itself refuses a relative prefix
        folder = given;
    } else {
        std::string home = wine_prefix_home();
        if (home.empty())
            return false;
        folder = home + "/.wine";
    }
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (!wine_prefix_populated(folder))
        return false;
    *prefix = folder;
    return true;
}

void wine_prefix_drives(const std::string& prefix, WinePrefixDrive drives[WINE_PREFIX_LETTERS])
{
    for (int letter = 0; letter < WINE_PREFIX_LETTERS; letter++)
        drives[letter] = WinePrefixDrive{false, DRIVE_FIXED, std::string()};
    std::string devices = prefix + "/dosdevices";
    DIR* dir = opendir(devices.c_str());
    if (!dir)
        return;
    while (dirent* e = readdir(dir)) {
        // "d:" names a drive's folder; "d::" the device under it, which is not ours to read.
        const char* n = e->d_name;
        if (n[0] < 'a' || n[0] > 'z' || n[1] != ':' || n[2] != '\0')
            continue;
        WinePrefixDrive& d = drives[n[0] - 'a'];
        d.present = true;
        d.folder = devices + "/" + n;
    }
    closedir(dir);
    wine_prefix_read_types(prefix, drives);
}

bool wine_prefix_drive_label(const std::string& folder, std::string* label)
{
    std::string text;
    if (!wine_prefix_read(folder + "/.windows-label", WINE_PREFIX_MAX_LABEL_LINE, &text))
        return false;
    size_t end = text.find('\n');
    if (end == std::string::npos && text.size() >= WINE_PREFIX_MAX_LABEL_LINE)
        return false;  // a first line longer than any label: refused, not cut
    *label = text.substr(0, end);
    while (!label->empty() && (label->back() == ' ' || label->back() == '\t' || label->back() == '\r'))
        label->pop_back();
    return true;
}

bool wine_prefix_is_win64(const std::string& prefix)
{
    // The options stand before the first key, within the file's first lines.
    std::string head;
    if (!wine_prefix_read(prefix + "/system.reg", 4096, &head))
        return false;
    bool win64 = false;
    return wine_reg_parse(
               head.data(), head.find('[') == std::string::npos ? head.size() : head.find('['),
               [](void*, const std::string&) { return false; }, [](void*, const WineRegValue&) {}, nullptr, &win64) &&
           win64;
}

bool wine_prefix_read_system_reg_key(const std::string& prefix, const char* key, bool view32,
                                     std::vector<WineRegValue>* values)
{
    std::string path = prefix + "/system.reg";
    const char* reason = nullptr;
    bool found = false;
    if (HostReader* reader = host_reader_open(path.c_str(), WINE_PREFIX_MAX_REG, &reason)) {
        auto read = [](void* user, char* buffer, size_t size) {
            return host_reader_read(static_cast<HostReader*>(user), buffer, size);
        };
        found = wine_reg_read_key_stream(read, reader, key, view32, values);
        if (host_reader_close(reader, &reason))
            return found;
        values->clear();
    }
    // A read that fails (a bad sector, a dropped mount, a FIFO in its place) is said once, and
    // the defaults stand in for what it holds.
    static std::atomic<bool> said{false};
    if (reason != HOST_NO_SUCH_FILE && !said.exchange(true))
        fprintf(stderr, "Wine prefix: cannot read %s (%s); its drive types and installation record are not used\n",
                dbg_quote(path.c_str()).c_str(), reason);
    return false;
}

bool wine_prefix_server_running(const std::string& prefix)
{
    struct stat st;
    if (stat(prefix.c_str(), &st) != 0)
        return false;
    char server[64];
    snprintf(server, sizeof server, "/server-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
             static_cast<unsigned long long>(st.st_ino));
    // Wine's own place: /tmp/.wine-UID/server-DEV-INODE.
    if (wine_prefix_server_in("/tmp/.wine-" + std::to_string(getuid()) + server))
        return true;
    // Debian's Wine makes a private temporary folder instead and names it in PREFIX/wineserver.
    std::string name;
    if (!wine_prefix_read(prefix + "/wineserver", 256, &name))
        return false;
    name = name.substr(0, name.find('\n'));
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return false;
    const char* tmp = getenv("TMPDIR");
    if (tmp && tmp[0] == '/' && wine_prefix_server_in(std::string(tmp) + "/" + name + server))
        return true;
    return wine_prefix_server_in("/tmp/" + name + server);
}

bool wine_prefix_holding(const std::string& host_path, std::string* prefix)
{
    std::string folder = host_path;
    for (;;) {
        size_t slash = folder.find_last_of('/');
        if (slash == std::string::npos || slash == 0)
            return false;  // the root is no prefix
        folder.resize(slash);
        if (wine_prefix_is_file(folder + "/system.reg") &&
            (wine_prefix_is_folder(folder + "/drive_c") || wine_prefix_is_folder(folder + "/dosdevices"))) {
            *prefix = folder;
            return true;
        }
    }
}
