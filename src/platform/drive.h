// drive.h -- DOS paths and drive letters over the host's folders
//
// Every call that looks into a drive's folder (matching names, labels, existence, the working
// folder) waits half a second for it at most: a drive that does not answer by then (a dead share,
// a stalled mount) counts as one that cannot be read, and is not waited for again until that
// first look has ended.
#pragma once

#include <cstddef>

// Drive types with the values the system's code expects from a drive type query.
constexpr int DRIVE_UNKNOWN = 0;
constexpr int DRIVE_NO_ROOT_DIR = 1;  // the letter is not in the drive table
constexpr int DRIVE_REMOVABLE = 2;
constexpr int DRIVE_FIXED = 3;
constexpr int DRIVE_REMOTE = 4;
constexpr int DRIVE_CDROM = 5;
constexpr int DRIVE_RAMDISK = 6;

// Room for a DOS path formed from a host path (the working folder and what is built on it): the
// host's longest path, with the drive's letter and colon in place of its leading slash.
constexpr size_t DRIVE_PATH_SIZE = 4096 + 2;

// Maps a DOS path ("d:\cv1\streams\x.str", "\a\b", ".\x", "x") to a host path through the drive
// table and the working folder. False when it does not map or would not fit in host_size.
bool drive_to_host(const char* dos_path, char* host, size_t host_size);

// Maps an absolute host path to a DOS path: the drive whose folder is the longest prefix, else z:.
bool drive_from_host(const char* host_path, char* dos, size_t dos_size);

// The type of the drive whose root ("d:\", "d:") is given; DRIVE_NO_ROOT_DIR for an unmapped letter.
int drive_type(const char* root);

// The volume label of a drive root. False when the letter is unmapped, the drive holds no medium
// (its folder is missing) or the label does not fit in label_size.
bool drive_volume_label(const char* root, char* label, size_t label_size);

// The process's working folder as a DOS path ("z:\home\me", "c:\"). False when it does not map
// or does not fit in dos_size.
bool drive_get_cwd(char* dos, size_t dos_size);

// Makes a DOS folder the working folder. False when it does not map or cannot be entered.
bool drive_set_cwd(const char* dos_path);

// Whether a DOS path names an existing file or folder.
bool drive_exists(const char* dos_path);

// Whether a DOS path names a folder that could be made the working folder.
bool drive_folder_exists(const char* dos_path);

// Reads the drive table afresh (defaults, Wine prefix, drive-table file, mount table, labels) and
// puts it in place of the one in use; before the first call the table is read on first use. Safe
// while other threads map paths: each mapping uses the table that was in place when it began.
void drive_reload();

// Makes the disc image at an absolute host path (.iso, .cue/.bin, .nrg) the first CD-ROM drive
// from now on (null: none), then reloads: it takes the letter of the table's first CD-ROM drive,
// which moves to the first free letter from d:. The image is read when a path on it is asked for.
// False for a relative path, or where the host reads no disc images.
bool drive_use_disc_image(const char* host_path);
