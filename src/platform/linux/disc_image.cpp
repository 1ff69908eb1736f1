// disc_image.cpp -- disc images read with libcdio's ISO 9660 library: the directory tree parsed
// once into memory (bounded against damaged images), file data read by position from the image
#include "platform/linux/disc_image.h"

#include <cdio/cdio.h>
#include <cdio/iso9660.h>
#include <cdio/logging.h>
#include <fcntl.h>
#include <limits.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

namespace {

constexpr uint32_t DISC_SECTOR = ISO_BLOCKSIZE;              // user data of a sector: 2048 bytes
constexpr uint32_t DISC_RAW_SECTOR = CDIO_CD_FRAMESIZE_RAW;  // a sector of a .bin: 2352 bytes
// Bounds against damaged images: a collection's disc has a few thousand files in shallow folders.
constexpr size_t DISC_MAX_ENTRIES = 1 << 18;
constexpr int DISC_MAX_DEPTH = 64;
constexpr uint32_t DISC_MAX_FOLDER_BYTES = 16 * 1024 * 1024;
constexpr off_t DISC_MAX_CUE_BYTES = 1024 * 1024;  // a cue sheet is a few lines per track
constexpr uint32_t DISC_READ_SECTORS = 32;         // sectors read from a raw image at once

struct DiscNode {
    std::string name;  // as the image gives it, without a version suffix
    DiscEntry entry;
    std::vector<DiscNode> children;
};

}  // namespace

struct DiscImage {
    std::string label;
    DiscNode root;
    // Sectors read by position from our own descriptor: an .iso's 2048-byte sectors, or a .bin's
    // 2352-byte ones whose user data begins header bytes in.
    int fd = -1;
    uint32_t sector_bytes = DISC_SECTOR;
    uint32_t header = 0;
    CdIo_t* cdio = nullptr;           // sectors read through libcdio where no descriptor maps them
    std::mutex* cdio_lock = nullptr;  // a CdIo handle keeps a file position: one read at a time
};

namespace {

// Where a parse reads its directories from: an .iso's handle, or a raw image's.
struct DiscSource {
    iso9660_t* iso;
    CdIo_t* cdio;
    uint64_t sectors;  // sectors in the image, for the bounds of every extent
};

struct DiscWalk {
    DiscSource source;
    std::set<lsn_t> folders_seen;
    size_t entries = 0;
    std::string problem;
    std::string notice;
};

void disc_free(DiscImage* image)
{
    if (image->fd >= 0)
        close(image->fd);
    if (image->cdio)
        cdio_destroy(image->cdio);
    delete image->cdio_lock;
    delete image;
}

// libcdio reports damaged images on its own log; ours is the one warning the caller gives.
void disc_quiet_log(cdio_log_level_t, const char*) {}

std::string disc_extension(const std::string& path)
{
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return std::string();
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return ext;
}

// "HANGAR.STR;1" is "HANGAR.STR", and "README.;1" is "README", as a DOS program names them.
std::string disc_plain_name(const char* raw)
{
    std::string name = raw;
    size_t semi = name.rfind(';');
    if (semi == std::string::npos || name.find_first_not_of("0123456789", semi + 1) != std::string::npos)
        return name;
    name.erase(semi);
    if (name.size() > 1 && name.back() == '.')
        name.pop_back();
    return name;
}

std::string disc_trim(const char* text)
{
    std::string s = text ? text : "";
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

CdioList_t* disc_readdir(const DiscSource& source, const std::string& path)
{
    return source.iso ? iso9660_ifs_readdir(source.iso, path.c_str()) : iso9660_fs_readdir(source.cdio, path.c_str());
}

bool disc_extent_inside(const DiscSource& source, const iso9660_stat_t& st)
{
    return st.lsn >= 0 && static_cast<uint64_t>(st.lsn) + st.secsize <= source.sectors;
}

// A folder is read by libcdio into one allocation of its recorded size: the record is checked
// before libcdio sees it, so a damaged size never becomes a huge allocation or a read past the end.
// Whether each record of a folder lies within its sector and holds its name: libcdio's reader of
// folders trusts the lengths it finds, and reads past its buffer where they are damaged.
bool disc_records_sound(const DiscSource& source, const iso9660_stat_t& st)
{
    std::vector<uint8_t> folder(static_cast<size_t>(st.secsize) * DISC_SECTOR);
    bool read =
        source.iso
            ? iso9660_iso_seek_read(source.iso, folder.data(), st.lsn, st.secsize) == static_cast<long>(folder.size())
            : cdio_read_data_sectors(source.cdio, folder.data(), st.lsn, DISC_SECTOR, st.secsize) == DRIVER_OP_SUCCESS;
    if (!read)
        return false;
    constexpr size_t NAME_AT = 33;  // the record's fixed part; its name's length is the byte before
    for (size_t sector = 0; sector < folder.size(); sector += DISC_SECTOR) {
        size_t at = 0;
        while (at < DISC_SECTOR && folder[sector + at] != 0) {  // a zero length pads the sector's end
            size_t length = folder[sector + at];
            if (length < NAME_AT + 1 || at + length > DISC_SECTOR || NAME_AT + folder[sector + at + 32] > length)
                return false;
            at += length;
        }
    }
    return true;
}

bool disc_folder_sound(DiscWalk& walk, const iso9660_stat_t& st)
{
    if (!disc_extent_inside(walk.source, st) || st.size == 0 || st.size > DISC_MAX_FOLDER_BYTES) {
        walk.problem = "a directory record points outside the image";
        return false;
    }
    if (!disc_records_sound(walk.source, st)) {
        walk.problem = "a damaged directory record";
        return false;
    }
    if (!walk.folders_seen.insert(st.lsn).second) {
        walk.problem = "a directory loop";
        return false;
    }
    return true;
}

bool disc_walk(DiscWalk& walk, DiscNode& folder, const std::string& path, int depth)
{
    if (depth > DISC_MAX_DEPTH) {
        walk.problem = "folders nested too deeply";
        return false;
    }
    CdioList_t* list = disc_readdir(walk.source, path.empty() ? "/" : path);
    if (!list) {
        walk.problem = "a folder cannot be read";
        return false;
    }
    std::vector<std::string> raw_names;
    bool sound = true;
    for (CdioListNode_t* node = _cdio_list_begin(list); node && sound; node = _cdio_list_node_next(node)) {
        const iso9660_stat_t* entry_stat = static_cast<iso9660_stat_t*>(_cdio_list_node_data(node));
        if (!entry_stat)
            continue;  // libcdio lists a record it could not decode as nothing
        const iso9660_stat_t& st = *entry_stat;
        if (!st.filename[0] || strcmp(st.filename, ".") == 0 || strcmp(st.filename, "..") == 0)
            continue;
        if (++walk.entries > DISC_MAX_ENTRIES) {
            walk.problem = "too many entries";
            sound = false;
            break;
        }
        bool is_folder = st.type == iso9660_stat_s::_STAT_DIR;
        std::string child_path = path + "/" + st.filename;
        if (is_folder) {
            sound = disc_folder_sound(walk, st);
        } else if (!disc_extent_inside(walk.source, st) && walk.notice.empty()) {
            walk.notice = "the image is truncated: " + child_path + " lies past its end";
        }
        DiscEntry entry = {is_folder, static_cast<uint32_t>(std::max<lsn_t>(st.lsn, 0)), st.size};
        folder.children.push_back(DiscNode{disc_plain_name(st.filename), entry, {}});
        raw_names.push_back(child_path);
    }
    iso9660_filelist_free(list);
    for (size_t i = 0; i < folder.children.size() && sound; i++) {
        if (folder.children[i].entry.folder)
            sound = disc_walk(walk, folder.children[i], raw_names[i], depth + 1);
    }
    return sound;
}

// The root's record comes from the volume descriptor, checked like any other folder's.
bool disc_walk_root(DiscWalk& walk, DiscNode& root)
{
    iso9660_stat_t* st =
        walk.source.iso ? iso9660_ifs_stat(walk.source.iso, "/") : iso9660_fs_stat(walk.source.cdio, "/");
    if (!st) {
        walk.problem = "no root folder";
        return false;
    }
    bool sound = disc_folder_sound(walk, *st);
    root.entry = {true, static_cast<uint32_t>(std::max<lsn_t>(st->lsn, 0)), st->size};
    iso9660_stat_free(st);
    return sound && disc_walk(walk, root, std::string(), 0);
}

bool disc_read_sectors(const DiscImage& image, uint64_t lsn, void* out, uint32_t count);

// Bytes read from at: fewer at the file's end or on an error.
size_t disc_pread(int fd, void* out, size_t size, uint64_t at)
{
    size_t done = 0;
    while (done < size) {
        ssize_t n = pread(fd, static_cast<uint8_t*>(out) + done, size - done, static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

// A .bin whose data track starts the file (the common single-track or mixed-mode disc) is read by
// position like an .iso, each sector's user data scattered straight into the caller's buffer:
// libcdio's reads copy sector by sector, at half the speed. The layout is taken only when libcdio
// reads the same user data from the volume descriptor and the track's last sector.
void disc_map_bin(DiscImage* image, track_t track)
{
    const char* bin = cdio_get_arg(image->cdio, "source");
    lsn_t last = cdio_get_track_last_lsn(image->cdio, track);
    int fd = bin ? open(bin, O_RDONLY | O_CLOEXEC | O_NONBLOCK) : -1;
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || last == CDIO_INVALID_LSN || last < ISO_PVD_SECTOR ||
        static_cast<uint64_t>(st.st_size) < (static_cast<uint64_t>(last) + 1) * DISC_RAW_SECTOR) {
        if (fd >= 0)
            close(fd);
        return;
    }
    uint32_t header = cdio_get_track_format(image->cdio, track) == TRACK_FORMAT_XA ? 24 : 16;
    bool same = true;
    for (lsn_t lsn : {static_cast<lsn_t>(ISO_PVD_SECTOR), last}) {
        uint8_t by_cdio[DISC_SECTOR], by_position[DISC_SECTOR];
        same = same && disc_read_sectors(*image, static_cast<uint64_t>(lsn), by_cdio, 1) &&
               disc_pread(fd, by_position, DISC_SECTOR, static_cast<uint64_t>(lsn) * DISC_RAW_SECTOR + header) ==
                   DISC_SECTOR &&
               memcmp(by_cdio, by_position, DISC_SECTOR) == 0;
    }
    if (!same) {
        close(fd);
        return;
    }
    image->fd = fd;
    image->sector_bytes = DISC_RAW_SECTOR;
    image->header = header;
}

// An .iso: libcdio parses it; its file data is read with pread from our own descriptor.
bool disc_open_iso(const std::string& path, const struct stat& st, DiscImage* image, DiscWalk& walk)
{
    iso9660_t* iso = iso9660_open_ext(path.c_str(), ISO_EXTENSION_ALL);
    if (!iso) {
        walk.problem = "no ISO 9660 volume in it";
        return false;
    }
    walk.source = {iso, nullptr, static_cast<uint64_t>(st.st_size) / DISC_SECTOR};
    char* id = nullptr;
    if (iso9660_ifs_get_volume_id(iso, &id))
        image->label = disc_trim(id);
    free(id);
    bool sound = disc_walk_root(walk, image->root);
    iso9660_close(iso);
    return sound;
}

// The first data track; CDIO_INVALID_TRACK when there is none.
track_t disc_data_track(CdIo_t* cdio)
{
    track_t first = cdio_get_first_track_num(cdio);
    track_t count = cdio_get_num_tracks(cdio);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK)
        return CDIO_INVALID_TRACK;
    for (unsigned t = first; t < static_cast<unsigned>(first) + count; t++) {
        track_format_t format = cdio_get_track_format(cdio, static_cast<track_t>(t));
        if (format == TRACK_FORMAT_DATA || format == TRACK_FORMAT_XA)
            return static_cast<track_t>(t);  // audio tracks are passed over
    }
    return CDIO_INVALID_TRACK;
}

// A .cue/.bin (MODE1/2352 or MODE2/2352 data) or an .nrg: libcdio's image drivers give the
// sectors' user data, which its ISO 9660 library parses.
bool disc_open_raw(const std::string& path, const struct stat& st, const std::string& ext, DiscImage* image,
                   DiscWalk& walk)
{
    if (ext == "cue" && st.st_size > DISC_MAX_CUE_BYTES) {
        walk.problem = "too large for a cue sheet";
        return false;
    }
    image->cdio = cdio_open(path.c_str(), ext == "nrg" ? DRIVER_NRG : DRIVER_BINCUE);
    if (!image->cdio) {
        walk.problem = ext == "nrg" ? "not an image libcdio reads"
                                    : "not an image libcdio reads (a damaged .cue, or a missing .bin)";
        return false;
    }
    track_t data_track = disc_data_track(image->cdio);
    if (data_track == CDIO_INVALID_TRACK) {
        walk.problem = "no data track";
        return false;
    }
    lsn_t last = cdio_get_disc_last_lsn(image->cdio);
    if (last == CDIO_INVALID_LSN || !iso9660_fs_read_superblock(image->cdio, ISO_EXTENSION_ALL)) {
        walk.problem = "no ISO 9660 volume in it";
        return false;
    }
    walk.source = {nullptr, image->cdio, static_cast<uint64_t>(std::max<lsn_t>(last, 0))};
    iso9660_pvd_t pvd;
    if (iso9660_fs_read_pvd(image->cdio, &pvd)) {
        char* id = iso9660_get_volume_id(&pvd);
        image->label = disc_trim(id);
        free(id);
    }
    image->cdio_lock = new std::mutex;
    if (!disc_walk_root(walk, image->root))
        return false;
    if (ext == "cue" || ext == "bin")
        disc_map_bin(image, data_track);
    return true;
}

const DiscNode* disc_child(const DiscNode& folder, const std::string& name)
{
    const DiscNode* best = nullptr;
    for (const DiscNode& child : folder.children) {
        if (child.name == name)
            return &child;
        if (strcasecmp(child.name.c_str(), name.c_str()) == 0 && (!best || child.name < best->name))
            best = &child;  // the first in byte order, so the answer does not depend on the image's order
    }
    return best;
}

// Reads by position from the image's descriptor. A .bin's sectors carry their user data between a
// header and error codes: one preadv scatters the user data of many sectors into place and the
// rest into a scratch buffer, so the bytes are copied once, as from a plain file.
size_t disc_read_direct(const DiscImage& image, uint64_t first_lsn, uint64_t offset, uint8_t* out, size_t size)
{
    if (image.sector_bytes == DISC_SECTOR)
        return disc_pread(image.fd, out, size, first_lsn * DISC_SECTOR + offset);
    uint8_t scratch[DISC_RAW_SECTOR];  // written, never read
    // 128 sectors a call: the engine's threads have small stacks.
    constexpr int MAX_PARTS = IOV_MAX < 256 ? IOV_MAX : 256;
    size_t done = 0;
    while (done < size) {
        uint64_t lsn = first_lsn + (offset + done) / DISC_SECTOR;
        size_t within = static_cast<size_t>((offset + done) % DISC_SECTOR);
        iovec parts[MAX_PARTS];
        int count = 0;
        size_t skip = image.header + within;  // before the first byte wanted
        size_t planned = 0;
        while (count + 2 <= MAX_PARTS && done + planned < size) {
            size_t take = std::min(size - done - planned, DISC_SECTOR - within);
            parts[count++] = {scratch, skip};
            parts[count++] = {out + done + planned, take};
            planned += take;
            skip = DISC_RAW_SECTOR - DISC_SECTOR;  // this sector's error codes, the next one's header
            within = 0;
        }
        ssize_t n = preadv(image.fd, parts, count, static_cast<off_t>(lsn * DISC_RAW_SECTOR));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        size_t got = 0;
        for (int i = 0; i < count && n > 0; i++) {
            size_t part = std::min(static_cast<size_t>(n), parts[i].iov_len);
            if (i % 2)
                got += part;
            n -= static_cast<ssize_t>(part);
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

bool disc_read_sectors(const DiscImage& image, uint64_t lsn, void* out, uint32_t count)
{
    return lsn + count <= static_cast<uint64_t>(CDIO_INVALID_LSN - 1) &&
           cdio_read_data_sectors(image.cdio, out, static_cast<lsn_t>(lsn), DISC_SECTOR, count) == DRIVER_OP_SUCCESS;
}

// Whole sectors go straight into the caller's buffer; a partial one at either end goes through one
// sector of our own.
size_t disc_read_raw(const DiscImage& image, uint64_t first_lsn, uint64_t offset, uint8_t* out, size_t size)
{
    std::lock_guard<std::mutex> hold(*image.cdio_lock);
    uint8_t sector[DISC_SECTOR];
    size_t done = 0;
    while (done < size) {
        uint64_t lsn = first_lsn + (offset + done) / DISC_SECTOR;
        size_t within = static_cast<size_t>((offset + done) % DISC_SECTOR);
        size_t left = size - done;
        if (within == 0 && left >= DISC_SECTOR) {
            uint32_t count = static_cast<uint32_t>(std::min<size_t>(left / DISC_SECTOR, DISC_READ_SECTORS));
            if (!disc_read_sectors(image, lsn, out + done, count))
                break;
            done += count * DISC_SECTOR;
            continue;
        }
        if (!disc_read_sectors(image, lsn, sector, 1))
            break;
        size_t n = std::min(left, DISC_SECTOR - within);
        memcpy(out + done, sector + within, n);
        done += n;
    }
    return done;
}

struct DiscCached {
    bool present;
    dev_t device;
    ino_t inode;
    off_t size;
    struct timespec time;
    DiscImageRef image;
};

bool disc_same_version(const DiscCached& cached, bool present, const struct stat& st)
{
    if (cached.present != present)
        return false;
    return !present || (cached.device == st.st_dev && cached.inode == st.st_ino && cached.size == st.st_size &&
                        cached.time.tv_sec == st.st_mtim.tv_sec && cached.time.tv_nsec == st.st_mtim.tv_nsec);
}

std::mutex disc_cache_lock;
std::map<std::string, DiscCached> disc_cache;

}  // namespace

DiscImageRef disc_image_open(const std::string& path, std::string* problem, std::string* notice)
{
    static std::once_flag quiet;
    std::call_once(quiet, [] { cdio_log_set_handler(disc_quiet_log); });
    problem->clear();
    notice->clear();
    struct stat st;
    // Checked before anything opens it: opening a FIFO would block.
    if (stat(path.c_str(), &st) != 0) {
        *problem = errno == ENOENT ? "no such file" : "cannot be read";
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        *problem = "not a regular file";
        return nullptr;
    }
    if (st.st_size == 0) {
        *problem = "empty";
        return nullptr;
    }
    std::shared_ptr<DiscImage> image(new DiscImage, disc_free);
    DiscWalk walk{};
    std::string ext = disc_extension(path);
    bool sound;
    if (ext == "cue" || ext == "bin" || ext == "nrg") {
        sound = disc_open_raw(path, st, ext, image.get(), walk);
    } else {
        image->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        sound = image->fd >= 0 && disc_open_iso(path, st, image.get(), walk);
        if (image->fd < 0)
            walk.problem = "cannot be read";
    }
    if (!sound) {
        *problem = walk.problem;
        return nullptr;
    }
    *notice = walk.notice;
    return image;
}

DiscImageRef disc_image_get(const std::string& path)
{
    struct stat st;
    bool present = stat(path.c_str(), &st) == 0;
    std::lock_guard<std::mutex> hold(disc_cache_lock);
    auto found = disc_cache.find(path);
    if (found != disc_cache.end() && disc_same_version(found->second, present, st))
        return found->second.image;
    std::string problem, notice;
    DiscImageRef image = disc_image_open(path, &problem, &notice);
    if (!image)
        fprintf(stderr, "disc image %s: %s; the drive has no disc\n", path.c_str(), problem.c_str());
    else if (!notice.empty())
        fprintf(stderr, "disc image %s: %s\n", path.c_str(), notice.c_str());
    DiscCached cached = {present,
                         present ? st.st_dev : 0,
                         present ? st.st_ino : 0,
                         present ? st.st_size : 0,
                         present ? st.st_mtim : timespec{},
                         image};
    disc_cache[path] = cached;
    return image;
}

const std::string& disc_image_label(const DiscImage& image)
{
    return image.label;
}

bool disc_image_find(const DiscImage& image, const std::vector<std::string>& names, DiscEntry* entry)
{
    const DiscNode* node = &image.root;
    for (const std::string& name : names) {
        node = node->entry.folder ? disc_child(*node, disc_plain_name(name.c_str())) : nullptr;
        if (!node)
            return false;
    }
    *entry = node->entry;
    return true;
}

size_t disc_image_read(const DiscImage& image, const DiscEntry& file, uint64_t offset, void* buffer, size_t size)
{
    if (file.folder || offset >= file.size)
        return 0;
    size = static_cast<size_t>(std::min<uint64_t>(size, file.size - offset));
    uint8_t* out = static_cast<uint8_t*>(buffer);
    if (image.fd >= 0)
        return disc_read_direct(image, file.lsn, offset, out, size);
    return disc_read_raw(image, file.lsn, offset, out, size);
}
