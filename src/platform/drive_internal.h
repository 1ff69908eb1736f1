// drive_internal.h -- the drive table that drive_table.cpp builds and drive.cpp maps paths over
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>

constexpr int DRIVE_LETTERS = 26;

struct DriveEntry {
    bool present;
    int type;
    std::string folder;  // absolute host folder, no trailing slash except for "/"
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

// A Wine prefix drive's label: from its .windows-label, else from the disc mounted on its folder.
// Read only when asked for, so that building the table never looks into a drive's folder.
std::string drive_prefix_label(const std::string& folder);

// Tells the mapping that a name entered a host folder by our own hand (a copy's final rename),
// given the folder's stat from before: its listing of the folder, when it had one that was
// current then, takes the name and the folder's new stamp instead of being read again.
void drive_listing_added(const std::string& folder, const char* name, const struct stat& before);
