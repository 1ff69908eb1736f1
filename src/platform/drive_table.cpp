// drive_table.cpp -- the drive table: built from the defaults, the user's Wine prefix, the
// drive-table file and the optical media mounted on the host, and swapped whole on a reload
#include "platform/drive.h"

#include "platform/cfg.h"
#include "platform/drive_internal.h"
#include "platform/host_file.h"
#include "platform/wine_prefix.h"

#include <blkid.h>
#include <dirent.h>
#include <ini.h>
#include <libmount.h>
#include <limits.h>
#include <pthread.h>
#include <strings.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

// The table in use. A reload builds a whole new table and swaps it in, so a thread that maps a
// path meanwhile keeps the table it started with; the lock guards only the pointer's copy and
// swap, never the building or the reading of a table.
DriveTableRef drive_table;
std::mutex drive_table_lock;
std::mutex drive_reload_lock;        // one reload at a time, so an older table never wins
std::string drive_mount_table_file;  // empty: the host's own mount table
std::string drive_run_image;         // launchpad --cd: the first CD-ROM drive for this run

// A drive table names at most 26 letters; anything far larger is not one.
constexpr size_t DRIVE_TABLE_MAX_FILE = 1024 * 1024;

constexpr auto DRIVE_ROOT_WAIT = std::chrono::milliseconds(500);

// A drive folder's resolution that is still running after its wait (a dead network share, say)
// keeps its folder here until it ends; the folder is not waited on again meanwhile. Never freed:
// a resolution may still run while the process ends.
struct DriveResolution {
    std::string path;
    bool done = false;
    bool abandoned = false;  // the waiter has gone: the resolution frees itself
    std::string folder;
};
std::mutex& drive_stuck_lock = *new std::mutex;
std::condition_variable& drive_stuck_done = *new std::condition_variable;
std::set<std::string>& drive_stuck = *new std::set<std::string>;

std::string drive_trim_folder(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string drive_realpath(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

void* drive_resolve(void* arg)
{
    DriveResolution* resolution = static_cast<DriveResolution*>(arg);
    std::string folder = drive_realpath(resolution->path);
    std::lock_guard<std::mutex> hold(drive_stuck_lock);
    if (resolution->abandoned) {
        drive_stuck.erase(resolution->path);
        delete resolution;
        return nullptr;
    }
    resolution->folder = folder;
    resolution->done = true;
    drive_stuck_done.notify_all();
    return nullptr;
}

// Resolves symbolic links so that the working folder (always resolved) finds its drive. Resolving
// looks into the drive's folder, which may not answer: the wait is bounded, and a folder that did
// not answer stays as given.
std::string drive_canonical_folder(const std::string& path)
{
    std::unique_lock<std::mutex> hold(drive_stuck_lock);
    if (drive_stuck.count(path))
        return drive_trim_folder(path);
    DriveResolution* resolution = new DriveResolution{path, false, false, std::string()};
    pthread_t thread;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    bool started = pthread_create(&thread, &attr, drive_resolve, resolution) == 0;
    pthread_attr_destroy(&attr);
    if (!started) {
        delete resolution;
        hold.unlock();
        return drive_trim_folder(drive_realpath(path));
    }
    if (!drive_stuck_done.wait_for(hold, DRIVE_ROOT_WAIT, [&] { return resolution->done; })) {
        resolution->abandoned = true;
        drive_stuck.insert(path);
        return drive_trim_folder(path);
    }
    std::string folder = resolution->folder;
    delete resolution;
    return drive_trim_folder(folder);
}

void drive_set(DriveTable& table, int letter, int type, const std::string& folder, const std::string& label,
               bool label_in_folder = false)
{
    DriveEntry& d = table.drives[letter];
    d.present = true;
    d.type = type;
    d.folder = drive_canonical_folder(folder);
    d.label = label;
    d.label_in_folder = label_in_folder;
    d.image.clear();
}

// A disc image's drive: nothing is read from the image until a path on the drive is asked for.
void drive_set_image(DriveTable& table, int letter, const std::string& image, const std::string& label)
{
    table.drives[letter] = DriveEntry{true, DRIVE_CDROM, std::string(), image, label, false};
}

// ---- The drive-table file ----

struct FileDrive {
    bool seen;
    bool bad;
    int type;
    std::string path;
    std::string image;
    std::string label;
};

int drive_letter_of_section(const char* section)
{
    size_t n = strlen(section);
    if ((n == 1 || (n == 2 && section[1] == ':')) && isalpha(static_cast<unsigned char>(section[0])))
        return tolower(static_cast<unsigned char>(section[0])) - 'a';
    return -1;
}

int drive_type_of_name(const char* value)
{
    static const struct {
        const char* name;
        int type;
    } types[] = {{"cdrom", DRIVE_CDROM},
                 {"fixed", DRIVE_FIXED},
                 {"removable", DRIVE_REMOVABLE},
                 {"remote", DRIVE_REMOTE},
                 {"ramdisk", DRIVE_RAMDISK}};
    for (const auto& t : types) {
        if (strcasecmp(value, t.name) == 0)
            return t.type;
    }
    return -1;
}

int drive_file_entry(void* user, const char* section, const char* name, const char* value)
{
    FileDrive* drives = static_cast<FileDrive*>(user);
    int letter = drive_letter_of_section(section);
    if (letter < 0) {
        fprintf(stderr, "drive table: [%s] is not a drive letter\n", section);
        return 0;
    }
    FileDrive& d = drives[letter];
    d.seen = true;
    if (strcasecmp(name, "type") == 0) {
        d.type = drive_type_of_name(value);
        if (d.type < 0) {
            fprintf(stderr, "drive table: [%s] has an unknown type \"%s\"\n", section, value);
            d.bad = true;
        }
    } else if (strcasecmp(name, "path") == 0) {
        d.path = value;
    } else if (strcasecmp(name, "image") == 0) {
        d.image = value;
    } else if (strcasecmp(name, "label") == 0) {
        d.label = value;
    } else {
        fprintf(stderr, "drive table: [%s] has an unknown key \"%s\"\n", section, name);
        return 0;
    }
    return 1;
}

std::string drive_table_file()
{
    const char* given = getenv("CORVANE_DRIVES");
    if (given && *given)
        return given;
    std::string folder;
    return cfg_folder(&folder) ? folder + "/drives" : std::string();
}

// Letters of the drive-table file; a faulty entry is reported and left out, the rest is kept.
void drive_read_file(DriveTable& table, bool* taken)
{
    std::string path = drive_table_file();
    if (path.empty())
        return;
    std::vector<uint8_t> bytes;
    const char* reason = nullptr;
    if (!host_read_file(path.c_str(), DRIVE_TABLE_MAX_FILE, &bytes, &reason)) {
        if (reason != HOST_NO_SUCH_FILE)
            fprintf(stderr, "drive table: cannot read %s: %s\n", path.c_str(), reason);
        return;
    }
    FileDrive drives[DRIVE_LETTERS] = {};
    for (FileDrive& d : drives)
        d.type = DRIVE_FIXED;
    std::string text(bytes.begin(), bytes.end());
    int error_line = ini_parse_string(text.c_str(), drive_file_entry, drives);
    if (error_line > 0)
        fprintf(stderr, "drive table: %s: error on line %d\n", path.c_str(), error_line);
    for (int letter = 0; letter < DRIVE_LETTERS; letter++) {
        FileDrive& d = drives[letter];
        if (!d.seen || d.bad)
            continue;
        if (!d.image.empty()) {
            if (d.type != DRIVE_CDROM || !d.path.empty() || d.image[0] != '/') {
                fprintf(stderr, "drive table: [%c] an image needs type = cdrom, no path, and an absolute image path\n",
                        'a' + letter);
                continue;
            }
            drive_set_image(table, letter, d.image, d.label);
            taken[letter] = true;
            continue;
        }
        if (d.path.empty() || d.path[0] != '/') {
            fprintf(stderr, "drive table: [%c] needs an absolute path\n", 'a' + letter);
            continue;
        }
        drive_set(table, letter, d.type, d.path, d.label);
        taken[letter] = true;
    }
}

// ---- Optical media from the mount table ----

// A block device whose SCSI peripheral type is 5 (CD/DVD).
bool drive_is_optical_device(const char* device)
{
    char resolved[PATH_MAX];
    if (!realpath(device, resolved) || strncmp(resolved, "/dev/", 5) != 0)
        return false;
    std::string type_file = std::string("/sys/class/block/") + (resolved + 5) + "/device/type";
    std::vector<uint8_t> bytes;
    const char* reason = nullptr;
    if (!host_read_head(type_file.c_str(), 16, &bytes, &reason))
        return false;
    std::string text(bytes.begin(), bytes.end());
    int type = -1;
    return sscanf(text.c_str(), "%d", &type) == 1 && type == 5;
}

// udev escapes unsafe bytes of a label as \xHH in its link names.
std::string drive_unescape_udev(const char* name)
{
    std::string out;
    for (const char* p = name; *p; p++) {
        unsigned int byte;
        if (p[0] == '\\' && p[1] == 'x' && isxdigit(static_cast<unsigned char>(p[2])) &&
            isxdigit(static_cast<unsigned char>(p[3])) && sscanf(p + 2, "%2x", &byte) == 1) {
            out.push_back(static_cast<char>(byte));
            p += 3;
        } else {
            out.push_back(*p);
        }
    }
    return out;
}

std::string drive_device_label(const char* device)
{
    char resolved[PATH_MAX];
    if (!realpath(device, resolved))
        return std::string();
    if (DIR* dir = opendir("/dev/disk/by-label")) {
        std::string found;
        bool have = false;
        while (dirent* e = readdir(dir)) {
            char target[PATH_MAX];
            std::string link = std::string("/dev/disk/by-label/") + e->d_name;
            if (e->d_name[0] != '.' && realpath(link.c_str(), target) && strcmp(target, resolved) == 0) {
                found = drive_unescape_udev(e->d_name);
                have = true;
                break;
            }
        }
        closedir(dir);
        if (have)
            return found;
    }
    std::string label;
    if (blkid_probe probe = blkid_new_probe_from_filename(resolved)) {
        blkid_probe_enable_superblocks(probe, 1);
        blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_LABEL);
        const char* value = nullptr;
        if (blkid_do_safeprobe(probe) == 0 && blkid_probe_lookup_value(probe, "LABEL", &value, nullptr) == 0)
            label = value;
        blkid_free_probe(probe);
    }
    return label;
}

// Whether a disc mounted there already has its CD-ROM letter (the Wine prefix's, say).
bool drive_is_cdrom_folder(const DriveTable& table, const char* target)
{
    std::string folder = drive_canonical_folder(target);
    for (const DriveEntry& d : table.drives) {
        if (d.present && d.type == DRIVE_CDROM && d.image.empty() && d.folder == folder)
            return true;
    }
    return false;
}

// Optical media in mount order take the letters from d: that neither z: nor the file took.
void drive_add_optical(DriveTable& drives, const bool* taken, const std::string& mount_table_file)
{
    libmnt_table* table = mnt_new_table();
    libmnt_iter* iter = mnt_new_iter(MNT_ITER_FORWARD);
    bool parsed = table && (mount_table_file.empty() ? mnt_table_parse_mtab(table, nullptr)
                                                     : mnt_table_parse_file(table, mount_table_file.c_str())) == 0;
    if (!iter || !parsed) {
        mnt_free_iter(iter);
        mnt_unref_table(table);
        return;
    }
    int next_letter = 'd' - 'a';
    libmnt_fs* fs = nullptr;
    while (mnt_table_next_fs(table, iter, &fs) == 0) {
        const char* type = mnt_fs_get_fstype(fs);
        const char* target = mnt_fs_get_target(fs);
        const char* source = mnt_fs_get_srcpath(fs);
        bool disc_fs = type && (strcmp(type, "iso9660") == 0 || strcmp(type, "udf") == 0);
        if (!target || !(disc_fs || (source && drive_is_optical_device(source))) ||
            drive_is_cdrom_folder(drives, target))
            continue;
        while (next_letter < DRIVE_LETTERS && (taken[next_letter] || drives.drives[next_letter].present))
            next_letter++;
        if (next_letter >= DRIVE_LETTERS)
            break;
        drive_set(drives, next_letter, DRIVE_CDROM, target, source ? drive_device_label(source) : std::string());
        next_letter++;
    }
    mnt_free_iter(iter);
    mnt_unref_table(table);
}

// launchpad --cd: the image takes the letter of the first CD-ROM drive, which moves to the first
// free letter from d:; with no CD-ROM drive it takes the first free letter from d:.
void drive_add_run_image(DriveTable& table, const std::string& image)
{
    int first_cdrom = -1;
    for (int l = 0; l < DRIVE_LETTERS && first_cdrom < 0; l++) {
        if (table.drives[l].present && table.drives[l].type == DRIVE_CDROM)
            first_cdrom = l;
    }
    int free_letter = 'd' - 'a';
    while (free_letter < DRIVE_LETTERS && table.drives[free_letter].present)
        free_letter++;
    if (first_cdrom >= 0 && free_letter < DRIVE_LETTERS)
        table.drives[free_letter] = table.drives[first_cdrom];
    int letter = first_cdrom >= 0 ? first_cdrom : free_letter;
    if (letter < DRIVE_LETTERS)
        drive_set_image(table, letter, image, std::string());
}

// ---- The user's Wine prefix ----

// The label of the disc mounted on a folder; empty when no disc is mounted there.
std::string drive_mount_label(const std::string& folder, const std::string& mount_table_file)
{
    libmnt_table* table = mnt_new_table();
    std::string label;
    if (table && (mount_table_file.empty() ? mnt_table_parse_mtab(table, nullptr)
                                           : mnt_table_parse_file(table, mount_table_file.c_str())) == 0) {
        libmnt_fs* fs = mnt_table_find_target(table, folder.c_str(), MNT_ITER_BACKWARD);
        const char* source = fs ? mnt_fs_get_srcpath(fs) : nullptr;
        if (source)
            label = drive_device_label(source);
    }
    mnt_unref_table(table);
    return label;
}

// The prefix's letters: its drive folders, whose labels are read when asked for.
void drive_read_prefix(DriveTable& table)
{
    std::string prefix;
    if (!wine_prefix_find(&prefix))
        return;
    WinePrefixDrive drives[WINE_PREFIX_LETTERS];
    wine_prefix_drives(prefix, drives);
    for (int letter = 0; letter < WINE_PREFIX_LETTERS; letter++) {
        const WinePrefixDrive& d = drives[letter];
        if (d.present)
            drive_set(table, letter, d.type, d.folder, std::string(), true);
    }
}

// A new table from the drives as they are now: defaults first, then the prefix's letters, then
// the drive-table file's, each replacing a letter the one before named; optical media take the
// letters that are still free.
DriveTableRef drive_build_table()
{
    std::string mount_table_file;
    std::string run_image;
    {
        std::lock_guard<std::mutex> hold(drive_table_lock);
        mount_table_file = drive_mount_table_file;
        run_image = drive_run_image;
    }
    auto table = std::make_shared<DriveTable>();
    bool taken[DRIVE_LETTERS] = {};
    drive_set(*table, 'z' - 'a', DRIVE_FIXED, "/", "");
    drive_read_prefix(*table);
    drive_read_file(*table, taken);
    drive_add_optical(*table, taken, mount_table_file);
    if (!run_image.empty())
        drive_add_run_image(*table, run_image);
    return table;
}

}  // namespace

// A prefix drive's label: from its .windows-label, else from the disc mounted on its folder.
std::string drive_prefix_label(const std::string& folder)
{
    std::string label;
    if (wine_prefix_drive_label(folder, &label))
        return label;
    std::string mount_table_file;
    {
        std::lock_guard<std::mutex> hold(drive_table_lock);
        mount_table_file = drive_mount_table_file;
    }
    return drive_mount_label(folder, mount_table_file);
}

DriveTableRef drive_snapshot()
{
    {
        std::lock_guard<std::mutex> hold(drive_table_lock);
        if (drive_table)
            return drive_table;
    }
    DriveTableRef built = drive_build_table();
    std::lock_guard<std::mutex> hold(drive_table_lock);
    if (!drive_table)
        drive_table = built;
    return drive_table;
}

void drive_reload()
{
    std::lock_guard<std::mutex> one_at_a_time(drive_reload_lock);
    DriveTableRef built = drive_build_table();
    std::lock_guard<std::mutex> hold(drive_table_lock);
    drive_table = built;
}

bool drive_use_disc_image(const char* host_path)
{
    if (host_path && host_path[0] != '/')
        return false;
    {
        std::lock_guard<std::mutex> hold(drive_table_lock);
        drive_run_image = host_path ? host_path : "";
    }
    drive_reload();
    return true;
}

void drive_use_mount_table(const char* mount_table_file)
{
    {
        std::lock_guard<std::mutex> hold(drive_table_lock);
        drive_mount_table_file = mount_table_file ? mount_table_file : "";
    }
    drive_reload();
}
