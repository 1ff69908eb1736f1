// wine_prefix.h -- the user's Wine prefix: where it is, its drives, its registry file, its server
//
// Only read: nothing is ever written into a prefix, and wine is never run to look at one
// (wine on a missing prefix makes a new one).
#pragma once

#include <string>
#include <vector>

#include "platform/linux/wine_reg.h"

constexpr int WINE_PREFIX_LETTERS = 26;

struct WinePrefixDrive {
    bool present;
    int type;            // a DRIVE_* type of drive.h
    std::string folder;  // the dosdevices entry ("PREFIX/dosdevices/c:"); when its link does not
                         // resolve, the drive holds no medium
};

// The prefix folder: WINEPREFIX when set (absolute), else ~/.wine; taken only when it is a
// populated prefix (a system.reg whose first line is "WINE REGISTRY Version 2", and a dosdevices
// folder). False when there is none.
bool wine_prefix_find(std::string* prefix);

// The prefix a file lies in: the nearest folder above host_path (an absolute path) that holds a
// system.reg file and a drive_c or dosdevices folder. False when the file is in none.
bool wine_prefix_holding(const std::string& host_path, std::string* prefix);

// The letters a: to z: of the prefix's dosdevices (links or folders; "d::" devices skipped) and
// their types from system.reg's Software\Wine\Drives (cdrom, floppy, network, ramdisk; anything
// else is fixed). No drive's own folder is looked into: a dead network share must not stall this.
void wine_prefix_drives(const std::string& prefix, WinePrefixDrive drives[WINE_PREFIX_LETTERS]);

// A drive's label: the first line of .windows-label in its folder, without trailing blanks, CR and
// LF. Looks into the drive, so only when the label is asked for. False when there is none.
bool wine_prefix_drive_label(const std::string& folder, std::string* label);

// Whether the prefix is a 64-bit one ("#arch=win64" at the head of its system.reg).
bool wine_prefix_is_win64(const std::string& prefix);

// The values of one key of the prefix's system.reg (wine_reg_read_key's rules), read in one pass
// and closed: the Wine server replaces the file by a rename every half minute or so. The file is
// read piece by piece and only the key's values are kept, whatever its size. False when the key
// is absent or the file cannot be read.
bool wine_prefix_read_system_reg_key(const std::string& prefix, const char* key, bool view32,
                                     std::vector<WineRegValue>* values);

// Whether a Wine server runs for the prefix now: its socket is in its server folder and the
// server holds that folder's lock. A few file-system calls; nothing is started.
bool wine_prefix_server_running(const std::string& prefix);
