// drive.cpp -- the mapping between DOS paths and host paths over the drive table, and the calls
// that read the table
#include "platform/drive.h"

#include "platform/linux/disc_image.h"
#include "platform/linux/drive_internal.h"

#include <dirent.h>
#include <limits.h>
#include <linux/magic.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

using Names = std::vector<std::string>;

bool drive_is_sep(char c)
{
    return c == '\\' || c == '/';
}

// Characters that no DOS name may hold; a name with one of them does not map either way.
bool drive_name_valid(const std::string& name)
{
    for (unsigned char c : name) {
        if (c < 32 || strchr(":*?\"<>|", c))
            return false;
    }
    return true;
}

std::string drive_join(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

Names drive_split_host(const std::string& path)
{
    Names names;
    size_t at = 0;
    while (at < path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos)
            end = path.size();
        if (end > at)
            names.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return names;
}

// ---- Mapping ----

// The drive and the names below its folder for an absolute host path (longest folder prefix).
bool drive_host_to_names(const DriveTable& table, const std::string& host, int* letter, Names* names)
{
    if (host.empty() || host[0] != '/')
        return false;
    Names path = drive_split_host(host);
    for (const std::string& n : path) {
        if (n == "." || n == "..")
            return false;
    }
    int best = -1;
    size_t best_len = 0;
    for (int l = 0; l < DRIVE_LETTERS; l++) {
        if (!table.drives[l].present || !table.drives[l].image.empty())
            continue;  // no host path lies on an image's drive
        Names folder = drive_split_host(table.drives[l].folder);
        if (folder.size() > path.size() || (best >= 0 && folder.size() <= best_len))
            continue;
        bool prefix = true;
        for (size_t i = 0; i < folder.size() && prefix; i++)
            prefix = folder[i] == path[i];
        if (prefix) {
            best = l;
            best_len = folder.size();
        }
    }
    if (best < 0)
        return false;
    names->assign(path.begin() + static_cast<long>(best_len), path.end());
    for (const std::string& n : *names) {
        if (!drive_name_valid(n) || n.find('\\') != std::string::npos)
            return false;
    }
    *letter = best;
    return true;
}

bool drive_current(const DriveTable& table, int* letter, Names* names)
{
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) && drive_host_to_names(table, cwd, letter, names);
}

// The drive and the names below its folder for a DOS path: absolute, rooted on the current drive,
// drive-relative or relative to the working folder. ".." stops at the drive's folder.
bool drive_dos_to_names(const DriveTable& table, const char* dos, int* letter, Names* names)
{
    if (!dos || !*dos)
        return false;
    const char* rest = dos;
    int current_letter = -1;
    Names current;
    bool drive_given = isalpha(static_cast<unsigned char>(dos[0])) && dos[1] == ':';
    // Only a path that may continue from the working folder asks for it.
    bool have_current = (!drive_given || !drive_is_sep(dos[2])) && drive_current(table, &current_letter, &current);
    names->clear();
    if (drive_given) {
        *letter = tolower(static_cast<unsigned char>(dos[0])) - 'a';
        rest = dos + 2;
        if (!drive_is_sep(*rest) && have_current && current_letter == *letter)
            *names = current;  // "d:x" on the current drive continues from the working folder
    } else {
        if (drive_is_sep(dos[0]) && drive_is_sep(dos[1]))
            return false;  // network names have no drive here
        if (!have_current)
            return false;
        *letter = current_letter;
        if (!drive_is_sep(dos[0]))
            *names = current;
    }
    if (!table.drives[*letter].present)
        return false;
    while (*rest) {
        while (drive_is_sep(*rest))
            rest++;
        const char* end = rest;
        while (*end && !drive_is_sep(*end))
            end++;
        std::string name(rest, static_cast<size_t>(end - rest));
        rest = end;
        if (name.empty() || name == ".")
            continue;
        if (name == "..") {
            if (!names->empty())
                names->pop_back();
            continue;
        }
        if (!drive_name_valid(name))
            return false;
        names->push_back(name);
    }
    return true;
}

// What the mapping knows of a folder it searched: its names by their case-folded form (each the
// first in byte order of those that fold alike), and every name that shares its folded form with
// another, valid while the folder's stamp is the same.
struct DriveListing {
    dev_t dev;
    ino_t ino;
    timespec mtime;
    off_t size;
    std::unordered_map<std::string, std::string> names;
    std::unordered_set<std::string> alike;
};

constexpr size_t DRIVE_LISTINGS_KEPT = 16;  // an install or a game touches a handful of folders
std::mutex drive_listing_lock;
std::unordered_map<std::string, DriveListing> drive_listings;  // by host folder

std::string drive_fold(const std::string& name)
{
    std::string folded(name);
    for (char& c : folded)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return folded;
}

bool drive_same_stamp(const DriveListing& l, const struct stat& st)
{
    return l.dev == st.st_dev && l.ino == st.st_ino && l.mtime.tv_sec == st.st_mtim.tv_sec &&
           l.mtime.tv_nsec == st.st_mtim.tv_nsec && l.size == st.st_size;
}

void drive_stamp(DriveListing* l, const struct stat& st)
{
    l->dev = st.st_dev;
    l->ino = st.st_ino;
    l->mtime = st.st_mtim;
    l->size = st.st_size;
}

void drive_list_name(DriveListing* l, const char* name)
{
    std::string& best = l->names[drive_fold(name)];
    if (!best.empty() && best != name) {
        l->alike.insert(best);
        l->alike.insert(name);
    }
    if (best.empty() || strcmp(name, best.c_str()) < 0)
        best = name;
}

// The folder's listing, read again only when its stamp changed. False when it cannot be read.
bool drive_read_listing(const std::string& folder, const struct stat& st, DriveListing* l)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    l->names.clear();
    l->alike.clear();
    drive_stamp(l, st);
    while (dirent* e = readdir(dir))
        drive_list_name(l, e->d_name);
    closedir(dir);
    return true;
}

// The name's entry in a current listing of the folder: the exact name, else the first
// case-insensitive match in byte order, else the name as given. The caller holds the lock.
std::string drive_listed_name(const std::string& folder, const DriveListing& listing, const std::string& name)
{
    auto found = listing.names.find(drive_fold(name));
    if (found == listing.names.end() || listing.alike.count(name))
        return drive_join(folder, name);
    return drive_join(folder, found->second);
}

// The host entry for a name in a folder: the exact name, else the first case-insensitive match
// in byte order (so the answer does not depend on directory order), else the name as given. A
// folder on a local disk is answered from its listing alone, which then serves the quick looks;
// elsewhere the exact name is looked for first, and the folder read only when it is missing.
std::string drive_match_name(const std::string& folder, const std::string& name, bool by_listing)
{
    std::string exact = drive_join(folder, name);
    struct stat st;
    if (!by_listing && lstat(exact.c_str(), &st) == 0)
        return exact;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return exact;
    std::lock_guard<std::mutex> hold(drive_listing_lock);
    auto it = drive_listings.find(folder);
    if (it == drive_listings.end() || !drive_same_stamp(it->second, st)) {
        if (it == drive_listings.end() && drive_listings.size() >= DRIVE_LISTINGS_KEPT)
            drive_listings.clear();
        DriveListing& listing = drive_listings[folder];
        if (!drive_read_listing(folder, st, &listing)) {
            drive_listings.erase(folder);
            return exact;
        }
        it = drive_listings.find(folder);
    }
    return drive_listed_name(folder, it->second, name);
}

bool drive_copy_out(const std::string& text, char* out, size_t out_size)
{
    if (!out || text.size() >= out_size)
        return false;
    memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

int drive_root_letter(const char* root)
{
    if (!root || !isalpha(static_cast<unsigned char>(root[0])) || root[1] != ':')
        return -1;
    return tolower(static_cast<unsigned char>(root[0])) - 'a';
}

// The last folders mapped whose every name was found as given (a copy maps its source's and its
// destination's in turn). While such a host folder exists, each of its names still does, so the
// same names map to it again without a look at each.
struct DriveFolderMemo {
    DriveTableRef table;
    int letter = -1;
    Names names;
    std::string host;
    bool local = false;  // on a local disk's file system, whose device it keeps
    dev_t dev = 0;
};
constexpr size_t DRIVE_MEMOS = 4;
std::mutex drive_memo_lock;
DriveFolderMemo drive_memos[DRIVE_MEMOS];
size_t drive_memo_next;  // the one replaced next

// The memo of the first count names below a drive's folder, or nullptr. The caller holds the lock.
DriveFolderMemo* drive_memo_of(const DriveTableRef& table, int letter, const Names& names, size_t count)
{
    for (DriveFolderMemo& m : drive_memos) {
        if (m.table == table && m.letter == letter && m.names.size() == count &&
            std::equal(m.names.begin(), m.names.end(), names.begin()))
            return &m;
    }
    return nullptr;
}

// File systems on the machine's own disks or memory: one of them answers, or fails, at once. Media
// that can be taken out and file systems served by another process or over a network are not among
// them.
bool drive_local_file_system(const std::string& folder)
{
    struct statfs fs;
    if (statfs(folder.c_str(), &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

// The host folder of the first count names below a drive's folder; *local tells whether it is a
// remembered folder on a local disk.
std::string drive_map_folder(const DriveTableRef& table, int letter, const Names& names, size_t count, bool* local)
{
    std::string known;
    bool known_local = false;
    dev_t known_dev = 0;
    {
        std::lock_guard<std::mutex> hold(drive_memo_lock);
        if (const DriveFolderMemo* m = drive_memo_of(table, letter, names, count)) {
            known = m->host;
            known_local = m->local;
            known_dev = m->dev;
        }
    }
    struct stat st;
    // A folder found on a local disk that now lies on another file system is found afresh.
    if (!known.empty() && stat(known.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
        (!known_local || st.st_dev == known_dev)) {
        *local = known_local;
        return known;
    }
    std::string path = table->drives[letter].folder;
    bool as_given = true;
    for (size_t i = 0; i < count; i++) {
        std::string given = drive_join(path, names[i]);
        path = drive_match_name(path, names[i], false);
        as_given = as_given && path == given;
    }
    if (as_given) {
        // A fixed drive's folder on a local disk is looked into without a worker from now on.
        bool on_disk = table->drives[letter].type == DRIVE_FIXED && stat(path.c_str(), &st) == 0 &&
                       S_ISDIR(st.st_mode) && drive_local_file_system(path);
        *local = on_disk;
        std::lock_guard<std::mutex> hold(drive_memo_lock);
        DriveFolderMemo* m = drive_memo_of(table, letter, names, count);
        if (!m) {
            m = &drive_memos[drive_memo_next];
            drive_memo_next = (drive_memo_next + 1) % DRIVE_MEMOS;
        }
        *m = {table, letter, Names(names.begin(), names.begin() + static_cast<long>(count)), path};
        m->local = on_disk;
        m->dev = on_disk ? st.st_dev : 0;
    }
    return path;
}

struct DriveLook {
    std::string folder;  // the drive's
    Names names;
    std::string host;
    bool answer;
};

// A name mapped on the caller's thread: its folder is a remembered one on a local disk, still the
// same folder, and the listing of it is current. False when the mapping must look for itself.
bool drive_quick_look(const DriveTableRef& table, int letter, const Names& names, std::string* host)
{
    if (names.empty())
        return false;
    std::string folder;
    dev_t dev;
    {
        std::lock_guard<std::mutex> hold(drive_memo_lock);
        const DriveFolderMemo* m = drive_memo_of(table, letter, names, names.size() - 1);
        if (!m || !m->local)
            return false;
        folder = m->host;
        dev = m->dev;
    }
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != dev)
        return false;
    std::lock_guard<std::mutex> hold(drive_listing_lock);
    auto it = drive_listings.find(folder);
    if (it == drive_listings.end() || !drive_same_stamp(it->second, st))
        return false;
    *host = drive_listed_name(folder, it->second, names.back());
    return true;
}

// Maps a DOS path onto its drive's folder and runs check on the host path, all within the drive's
// bound (the names are matched in the drive's folders, which may not answer). False when the path
// does not map, the drive did not answer in time, or check said no.
bool drive_look(const char* dos_path, bool (*check)(const std::string& host), std::string* host)
{
    DriveTableRef table = drive_snapshot();
    int letter = 0;
    auto look = std::make_shared<DriveLook>();
    if (!drive_dos_to_names(*table, dos_path, &letter, &look->names) || !table->drives[letter].image.empty())
        return false;
    // A path's mapping alone, in a folder that answers at once, needs no worker (an install maps a
    // few paths a file); a check of what is there may cross into any file system, and keeps its bound.
    if (!check && drive_quick_look(table, letter, look->names, &look->host)) {
        if (host)
            *host = look->host;
        return true;
    }
    look->folder = table->drives[letter].folder;
    bool answered = drive_bounded(look->folder, [look, check, table, letter] {
        const Names& names = look->names;
        bool local = false;
        if (names.empty()) {
            look->host = look->folder;
        } else {
            std::string folder = drive_map_folder(table, letter, names, names.size() - 1, &local);
            look->host = drive_match_name(folder, names.back(), local);
        }
        look->answer = !check || check(look->host);
    });
    if (!answered || !look->answer)
        return false;
    if (host)
        *host = look->host;
    return true;
}

// The entry a DOS path names on an image's drive; false when the drive holds no readable disc.
bool drive_image_entry(const char* dos_path, DiscEntry* entry)
{
    std::string image;
    Names names;
    if (!drive_on_image(dos_path, &image, &names))
        return false;
    DiscImageRef disc = disc_image_get(image);
    return disc && disc_image_find(*disc, names, entry);
}

}  // namespace

bool drive_on_image(const char* dos_path, std::string* image, std::vector<std::string>* names)
{
    DriveTableRef table = drive_snapshot();
    int letter = 0;
    if (!drive_dos_to_names(*table, dos_path, &letter, names) || table->drives[letter].image.empty())
        return false;
    *image = table->drives[letter].image;
    return true;
}

void drive_listing_added(const std::string& folder, const char* name, const struct stat& before)
{
    struct stat now;
    bool stamped = stat(folder.c_str(), &now) == 0;
    std::lock_guard<std::mutex> hold(drive_listing_lock);
    auto it = drive_listings.find(folder);
    if (it == drive_listings.end())
        return;
    // A listing that was not current before the name came, or a folder gone since, is read afresh
    // when it is next wanted.
    if (!stamped || !drive_same_stamp(it->second, before)) {
        drive_listings.erase(it);
        return;
    }
    drive_list_name(&it->second, name);
    drive_stamp(&it->second, now);
}

bool drive_listed_with_prefix(const std::string& folder, const struct stat& st, const char* prefix,
                              std::vector<std::string>* names)
{
    std::lock_guard<std::mutex> hold(drive_listing_lock);
    auto it = drive_listings.find(folder);
    if (it == drive_listings.end() || !drive_same_stamp(it->second, st))
        return false;
    size_t length = strlen(prefix);
    names->clear();
    for (const auto& entry : it->second.names)
        if (entry.second.compare(0, length, prefix) == 0)
            names->push_back(entry.second);
    for (const std::string& name : it->second.alike)
        if (name.compare(0, length, prefix) == 0 && name != it->second.names.at(drive_fold(name)))
            names->push_back(name);
    return true;
}

bool drive_to_host(const char* dos_path, char* host, size_t host_size)
{
    std::string path;
    return drive_look(dos_path, nullptr, &path) && drive_copy_out(path, host, host_size);
}

bool drive_from_host(const char* host_path, char* dos, size_t dos_size)
{
    DriveTableRef table = drive_snapshot();
    int letter = 0;
    Names names;
    if (!host_path || !drive_host_to_names(*table, host_path, &letter, &names))
        return false;
    std::string text = std::string(1, static_cast<char>('a' + letter)) + ":\\";
    for (size_t i = 0; i < names.size(); i++)
        text += (i ? "\\" : "") + names[i];
    return drive_copy_out(text, dos, dos_size);
}

int drive_type(const char* root)
{
    DriveTableRef table = drive_snapshot();
    int letter = drive_root_letter(root);
    if (letter < 0 || !table->drives[letter].present)
        return DRIVE_NO_ROOT_DIR;
    return table->drives[letter].type;
}

bool drive_volume_label(const char* root, char* label, size_t label_size)
{
    DriveTableRef table = drive_snapshot();
    int letter = drive_root_letter(root);
    if (letter < 0 || !table->drives[letter].present)
        return false;
    const DriveEntry& drive = table->drives[letter];
    if (!drive.image.empty()) {
        DiscImageRef disc = disc_image_get(drive.image);
        return disc && drive_copy_out(drive.label.empty() ? disc_image_label(*disc) : drive.label, label, label_size);
    }
    struct Answer {
        bool medium;
        std::string label;
    };
    auto answer = std::make_shared<Answer>(Answer{false, drive.label});
    std::string folder = drive.folder;
    bool in_folder = drive.label_in_folder;
    bool answered = drive_bounded(folder, [answer, folder, in_folder] {
        struct stat st;
        answer->medium = stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);  // else no medium in the drive
        if (answer->medium && in_folder)
            answer->label = drive_prefix_label(folder);
    });
    return answered && answer->medium && drive_copy_out(answer->label, label, label_size);
}

bool drive_get_cwd(char* dos, size_t dos_size)
{
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) && drive_from_host(cwd, dos, dos_size);
}

bool drive_set_cwd(const char* dos_path)
{
    return drive_look(
        dos_path, [](const std::string& host) { return chdir(host.c_str()) == 0; }, nullptr);
}

bool drive_exists(const char* dos_path)
{
    DiscEntry entry;
    return drive_image_entry(dos_path, &entry) || drive_look(
                                                      dos_path,
                                                      [](const std::string& host) {
                                                          struct stat st;
                                                          return stat(host.c_str(), &st) == 0;
                                                      },
                                                      nullptr);
}

bool drive_folder_exists(const char* dos_path)
{
    DiscEntry entry;
    return (drive_image_entry(dos_path, &entry) && entry.folder) ||
           drive_look(
               dos_path,
               [](const std::string& host) {
                   struct stat st;
                   return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(host.c_str(), X_OK) == 0;
               },
               nullptr);
}
