// disc_image.h -- disc images (.iso, .cue/.bin, .nrg) read directly as CD-ROM drives: their
// directory, volume identifier and positioned reads of their files' extents (Linux host only)
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct DiscImage;
using DiscImageRef = std::shared_ptr<const DiscImage>;

// An entry of an image's directory tree.
struct DiscEntry {
    bool folder;
    uint32_t lsn;   // first sector of its extent
    uint32_t size;  // bytes
};

// Parses the image at a host path. Null, with a one-line reason in *problem, when it cannot be read
// as a disc (missing, not a regular file, empty, damaged). *notice gets a problem that leaves the
// disc usable (files that lie past the end of a truncated image), else stays empty.
DiscImageRef disc_image_open(const std::string& path, std::string* problem, std::string* notice);

// The image at a host path, parsed on first use and kept while the file's size, time and inode
// stay the same. Null when it is no disc: the reason is written to standard error once for each
// version of the file.
DiscImageRef disc_image_get(const std::string& path);

// The volume identifier, without its padding.
const std::string& disc_image_label(const DiscImage& image);

// Finds the entry named by names below the root (the root itself for none): each name matches
// exactly, else case-insensitively, with the ";1" version suffix ignored.
bool disc_image_find(const DiscImage& image, const std::vector<std::string>& names, DiscEntry* entry);

// Reads up to size bytes of a file's extent from offset. The bytes read: fewer at the file's end
// or where the image cannot be read.
size_t disc_image_read(const DiscImage& image, const DiscEntry& file, uint64_t offset, void* buffer, size_t size);
