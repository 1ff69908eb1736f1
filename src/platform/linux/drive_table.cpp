// drive_table.cpp -- the drive table: built from the defaults, the user's Wine prefix, the
// drive-table file and the optical media mounted on the host, and swapped whole on a reload
#include "platform/drive.h"

#include "platform/cfg.h"
#include "platform/dbg.h"
#include "platform/linux/drive_internal.h"
#include "platform/linux/host_file.h"
#include "platform/linux/linux_host.h"
#include "platform/linux/wine_prefix.h"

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
#include <functional>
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

// A drive's work that is still running after its wait (a dead network share, say) keeps its
// drive's key in the pool's stuck set until it ends; the drive is not waited on again meanwhile.
struct DriveWork {
    std::string key;
    std::function<void()> work;
    bool done = false;
    bool abandoned = false;  // the waiter has gone: the worker frees the work
};

// The workers that run the looks. An idle one waits on its own condition, so that a look costs a
// hand-over, not a thread's start (a path's mapping takes a few looks, and the installer maps
// one per file). Never freed: a stuck worker may still run while the process ends.
struct DrivePool;
struct DriveWorker {
    DrivePool* pool;
    std::condition_variable wake;
    DriveWork* work;
};
struct DrivePool {
    std::mutex lock;
    std::condition_variable done;
    std::set<std::string> stuck;
    std::vector<DriveWorker*> idle;
};
constexpr size_t DRIVE_IDLE_WORKERS = 4;  // more than a look's usual nesting; a busier moment starts more

// A forked child has none of the parent's workers, and the pool's conditions may count waiters
// that it does not have either: it starts with a pool of its own. The lock is held across the
// fork so that the child's copy of it is never one that a worker was holding.
DrivePool* drive_pool = new DrivePool;
void drive_pool_prepare()
{
    drive_pool->lock.lock();
}
void drive_pool_parent()
{
    drive_pool->lock.unlock();
}
void drive_pool_child()
{
    drive_pool = new DrivePool;
}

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

void* drive_worker_main(void* arg)
{
    DriveWorker* self = static_cast<DriveWorker*>(arg);
    DrivePool* pool = self->pool;
    std::unique_lock<std::mutex> hold(pool->lock);
    for (;;) {
        self->wake.wait(hold, [self] { return self->work != nullptr; });
        DriveWork* work = self->work;
        hold.unlock();
        work->work();
        hold.lock();
        self->work = nullptr;
        if (work->abandoned) {
            pool->stuck.erase(work->key);
            delete work;
        } else {
            work->done = true;
            pool->done.notify_all();
        }
        if (pool->idle.size() >= DRIVE_IDLE_WORKERS)
            break;
        pool->idle.push_back(self);
    }
    hold.unlock();
    delete self;
    return nullptr;
}

// Gives work to an idle worker, or to a new one; false when no thread could be started. The
// caller holds the pool's lock.
bool drive_hand_over(DrivePool* pool, DriveWork* work)
{
    if (!pool->idle.empty()) {
        DriveWorker* worker = pool->idle.back();
        pool->idle.pop_back();
        worker->work = work;
        worker->wake.notify_one();
        return true;
    }
    DriveWorker* worker = new DriveWorker{pool, {}, work};
    pthread_t thread;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    bool started = pthread_create(&thread, &attr, drive_worker_main, worker) == 0;
    pthread_attr_destroy(&attr);
    if (!started)
        delete worker;
    return started;
}

// Resolves symbolic links so that the working folder (always resolved) finds its drive. Resolving
// looks into the drive's folder, which may not answer: a folder that did not answer in time stays
// as given.
std::string drive_canonical_folder(const std::string& path)
{
    std::string given = drive_trim_folder(path);  // the key the drive's other looks use
    auto folder = std::make_shared<std::string>(path);
    if (!drive_bounded(given, [folder] { *folder = drive_realpath(*folder); }))
        return given;
    return drive_trim_folder(*folder);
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

// The parser takes lines of a fixed length and would split a longer one in two. The reader hands
// it such a line with its value set aside (the parser sees a marker in its place), so that a value
// is taken whole or refused whole, and every warning can name the line it comes from.
struct DriveFileReader {
    const std::string* text;
    size_t at;
    int line;                // of the line the parser last took
    bool set_aside;          // that line's value is long_value
    std::string long_value;  // as written after the line's '=' or ':'
    FileDrive drives[DRIVE_LETTERS];
};

const char DRIVE_LONG_SECTION[] = "\x01";  // a section name the parser could not take

char* drive_file_line(char* out, int out_size, void* user)
{
    DriveFileReader* r = static_cast<DriveFileReader*>(user);
    const std::string& text = *r->text;
    if (r->at >= text.size() || out_size < 32)
        return nullptr;
    size_t end = text.find('\n', r->at);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(r->at, end - r->at);
    r->at = end;
    r->line++;
    r->set_aside = false;
    if (line.size() >= size_t(out_size)) {
        size_t start = line.find_first_not_of(" \t");
        size_t split = line.find_first_of("=:");
        char first = start == std::string::npos ? ';' : line[start];
        if (first == ';' || first == '#') {
            line = "\n";  // a long comment
        } else if (first == '[') {
            fprintf(stderr, "drive table: line %d: the section name is too long; its keys are left out\n", r->line);
            line = std::string("[") + DRIVE_LONG_SECTION + "]\n";
        } else if (split != std::string::npos && split + 16 < size_t(out_size)) {
            r->long_value = line.substr(split + 1);
            r->set_aside = true;
            line = line.substr(0, split + 1) + "-\n";
        } else {
            line = "\x01\n";  // no key the parser can take: a faulty line
        }
    }
    memcpy(out, line.c_str(), line.size() + 1);
    return out;
}

// The value set aside by the reader, trimmed as the parser trims the values it takes: blanks at
// both ends, and an inline comment (';' after a blank).
std::string drive_long_value(const DriveFileReader& r)
{
    std::string value = r.long_value;
    for (size_t i = 1; i < value.size(); i++) {
        if (value[i] == ';' && isspace(static_cast<unsigned char>(value[i - 1]))) {
            value.resize(i);
            break;
        }
    }
    size_t first = value.find_first_not_of(" \t\r\n");
    size_t last = value.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
}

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

int drive_file_entry(void* user, const char* section, const char* name, const char* raw_value)
{
    DriveFileReader* r = static_cast<DriveFileReader*>(user);
    int letter = drive_letter_of_section(section);
    if (strcmp(section, DRIVE_LONG_SECTION) == 0)
        return 1;  // said when the section began
    if (letter < 0) {
        fprintf(stderr, "drive table: line %d: [%s] is not a drive letter\n", r->line, dbg_quote(section).c_str());
        return 0;
    }
    FileDrive& d = r->drives[letter];
    d.seen = true;
    std::string value = r->set_aside ? drive_long_value(*r) : raw_value;
    // Every value ends up in a host path or beside one; one that cannot fit there is refused
    // whole, never cut.
    if (value.size() >= PATH_MAX) {
        fprintf(stderr, "drive table: line %d: [%c] %s is longer than a host path may be; the drive is left out\n",
                r->line, 'a' + letter, dbg_quote(name).c_str());
        d.bad = true;
        return 1;
    }
    if (strcasecmp(name, "type") == 0) {
        d.type = drive_type_of_name(value.c_str());
        if (d.type < 0) {
            fprintf(stderr, "drive table: line %d: [%c] has an unknown type \"%s\"\n", r->line, 'a' + letter,
                    dbg_quote(value.c_str()).c_str());
            d.bad = true;
        }
    } else if (strcasecmp(name, "path") == 0) {
        d.path = value;
    } else if (strcasecmp(name, "image") == 0) {
        d.image = value;
    } else if (strcasecmp(name, "label") == 0) {
        d.label = value;
    } else {
        fprintf(stderr, "drive table: line %d: [%c] has an unknown key \"%s\"\n", r->line, 'a' + letter,
                dbg_quote(name).c_str());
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
            fprintf(stderr, "drive table: cannot read %s: %s\n", dbg_quote(path.c_str()).c_str(), reason);
        return;
    }
    std::string text(bytes.begin(), bytes.end());
    DriveFileReader reader{&text, 0, 0, false, {}, {}};
    for (FileDrive& d : reader.drives)
        d.type = DRIVE_FIXED;
    int error_line = ini_parse_stream(drive_file_line, &reader, drive_file_entry, &reader);
    if (error_line > 0)
        fprintf(stderr, "drive table: %s: error on line %d\n", dbg_quote(path.c_str()).c_str(), error_line);
    for (int letter = 0; letter < DRIVE_LETTERS; letter++) {
        FileDrive& d = reader.drives[letter];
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

// A disc's label from its device, which may be slow to answer (a disc still spinning up): one
// that does not answer in time has none.
std::string drive_device_label_bounded(const char* device)
{
    auto label = std::make_shared<std::string>();
    std::string name = device;
    if (!drive_bounded(name, [label, name] { *label = drive_device_label(name.c_str()); }))
        return std::string();
    return *label;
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
        drive_set(drives, next_letter, DRIVE_CDROM, target,
                  source ? drive_device_label_bounded(source) : std::string());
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

bool drive_bounded(const std::string& key, std::function<void()> work)
{
    static const bool fork_ready = pthread_atfork(drive_pool_prepare, drive_pool_parent, drive_pool_child) == 0;
    (void)fork_ready;
    DrivePool* pool = drive_pool;
    std::unique_lock<std::mutex> hold(pool->lock);
    if (pool->stuck.count(key))
        return false;
    DriveWork* running = new DriveWork{key, std::move(work)};
    if (!drive_hand_over(pool, running)) {
        hold.unlock();
        running->work();  // no thread to spare: the caller's own wait is the only one left
        delete running;
        return true;
    }
    if (!pool->done.wait_for(hold, DRIVE_ROOT_WAIT, [&] { return running->done; })) {
        running->abandoned = true;
        pool->stuck.insert(key);
        return false;
    }
    delete running;
    return true;
}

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
