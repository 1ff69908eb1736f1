// drive_internal.h -- the drive table that drive_table.cpp builds and drive.cpp maps paths over
#pragma once

#include <functional>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

constexpr int DRIVE_LETTERS = 26;

struct DriveEntry {
    bool present;
    int type;
    std::string folder;  // absolute host folder, no trailing slash except for "/"; empty for an image
    std::string image;   // a CD-ROM drive's disc image (absolute host path), read when a path on it is asked for
    std::string label;
    bool label_in_folder;  // a Wine prefix's drive: its label is read from the drive when asked for
};

struct DriveTable {
    DriveEntry drives[DRIVE_LETTERS];
};
using DriveTableRef = std::shared_ptr<const DriveTable>;

// The table in use, built on first use. A reload builds a whole new table and swaps it in, so a
// caller keeps the table it was given while it maps a path.
DriveTableRef drive_snapshot();

// For a DOS path on a disc image's drive: the image's host path and the names below its root.
bool drive_on_image(const char* dos_path, std::string* image, std::vector<std::string>* names);

// A Wine prefix drive's label: from its .windows-label, else from the disc mounted on its folder.
// Read only when asked for, so that building the table never looks into a drive's folder.
std::string drive_prefix_label(const std::string& folder);

// Runs work on a worker and waits half a second for it at most, so that a drive whose folder does
// not answer (a dead share, a stalled mount) cannot hold the caller. False when the work did not
// end in time: it then ends on its own, and until it has, no work for the same key (the drive's
// folder) is started or waited for. The work must own what it touches.
bool drive_bounded(const std::string& key, std::function<void()> work);

// Tells the mapping that a name entered a host folder by our own hand (a copy's final rename),
// given the folder's stat from before: its listing of the folder, when it had one that was
// current then, takes the name and the folder's new stamp instead of being read again.
void drive_listing_added(const std::string& folder, const char* name, const struct stat& before);

// The names beginning with prefix in the mapping's listing of a host folder, when it holds one
// that is current for the folder's stat st (so that a caller after a few names need not read a
// large folder again); false when it holds none.
bool drive_listed_with_prefix(const std::string& folder, const struct stat& st, const char* prefix,
                              std::vector<std::string>* names);
