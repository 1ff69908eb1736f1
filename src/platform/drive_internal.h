// drive_internal.h -- the drive table that drive_table.cpp builds and drive.cpp maps paths over
#pragma once

#include <memory>
#include <string>

constexpr int DRIVE_LETTERS = 26;

struct DriveEntry {
    bool present;
    int type;
    std::string folder;  // absolute host folder, no trailing slash except for "/"
    std::string label;
};

struct DriveTable {
    DriveEntry drives[DRIVE_LETTERS];
};
using DriveTableRef = std::shared_ptr<const DriveTable>;

// The table in use, built on first use. A reload builds a whole new table and swaps it in, so a
// caller keeps the table it was given while it maps a path.
DriveTableRef drive_snapshot();
