// disc_images.h -- disc images made by the tests: an ISO 9660 image of a folder (xorriso), and the
// raw .bin/.cue of a CD whose data track holds that ISO
#pragma once

#include <string>

enum DiscNames { DISC_ISO_NAMES, DISC_JOLIET, DISC_ROCK_RIDGE };

// Whether xorriso can be run; tests that need images skip when it cannot.
bool disc_tool_present();

// Writes an ISO 9660 image of the folder, with that volume identifier and those names. False when
// xorriso fails.
bool disc_make_iso(const std::string& folder, const std::string& volume_id, DiscNames names, const std::string& iso);

// Writes bin (every 2048-byte sector of the ISO as a 2352-byte MODE1 or MODE2 form 1 sector, then
// two seconds of an audio track) and cue, the sheet that names the bin by its file name.
bool disc_make_bin_cue(const std::string& iso, bool mode2, const std::string& bin, const std::string& cue);
