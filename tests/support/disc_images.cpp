// disc_images.cpp -- disc images made by the tests
#include "support/disc_images.h"

#include "support/support.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// User bytes of an ISO sector, against the full 2352 bytes a raw CD sector holds.
constexpr size_t DISC_SECTOR = 2048;
constexpr size_t DISC_RAW_SECTOR = 2352;
// At 75 sectors per second.
constexpr size_t DISC_AUDIO_SECTORS = 150;  // two seconds: the audio track the reader passes over

// Packs two decimal digits into one byte, e.g. 59 becomes 0x59; only meaningful for 0 to 99.
uint8_t disc_bcd(unsigned value)
{
    return static_cast<uint8_t>((value / 10) << 4 | value % 10);
}

std::string disc_base_name(const std::string& path)
{
    // The cue sheet names the bin without a folder, so the bin and cue are expected to sit side by
    // side.
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// mm:ss:ff of a sector count, as a cue sheet writes times.
std::string disc_msf(size_t sectors)
{
    // For example, 4500 sectors give 01:00:00 and 40 sectors give 00:00:40.
    char text[64];
    snprintf(text, sizeof text, "%02zu:%02zu:%02zu", sectors / (75 * 60), sectors / 75 % 60, sectors % 75);
    return text;
}

}  // namespace

bool disc_tool_present()
{
    // Zero only when the shell ran the command and it exited with 0.
    return system("xorriso -version >/dev/null 2>&1") == 0;
}

bool disc_make_iso(const std::string& folder, const std::string& volume_id, DiscNames names, const std::string& iso)
{
    // xorriso writes Rock Ridge unless told not to.
    const char* extension = names == DISC_JOLIET ? " --norock -J" : names == DISC_ROCK_RIDGE ? " -R" : " --norock";
    // All output is discarded, so success is judged by the exit status alone.
    std::string command = "xorriso -as mkisofs -quiet -no-pad" + std::string(extension) + " -V '" + volume_id +
                          "' -o '" + iso + "' '" + folder + "' >/dev/null 2>&1";
    return system(command.c_str()) == 0;
}

bool disc_make_bin_cue(const std::string& iso, bool mode2, const std::string& bin, const std::string& cue)
{
    std::string data = slurp(iso);
    // Returns false without writing anything when the ISO is empty or not whole sectors.
    if (data.empty() || data.size() % DISC_SECTOR != 0)
        return false;
    size_t sectors = data.size() / DISC_SECTOR;
    std::string raw;
    raw.reserve((sectors + DISC_AUDIO_SECTORS) * DISC_RAW_SECTOR);
    for (size_t s = 0; s < sectors; s++) {
        // Starts all zero; only the sync, header and user data are filled, and the rest stays
        // zero.
        std::string sector(DISC_RAW_SECTOR, '\0');
        for (int i = 1; i <= 10; i++)
            sector[static_cast<size_t>(i)] = '\xff';  // the sync pattern: 00, ten FF, 00
        size_t address = s + 150;                     // the header's address counts the lead-in's two seconds
        // For sector 0 the address is 150, giving header bytes 00 02 00.
        sector[12] = static_cast<char>(disc_bcd(static_cast<unsigned>(address / (75 * 60))));
        sector[13] = static_cast<char>(disc_bcd(static_cast<unsigned>(address / 75 % 60)));
        sector[14] = static_cast<char>(disc_bcd(static_cast<unsigned>(address % 75)));
        sector[15] = mode2 ? 2 : 1;
        size_t user = 16;
        if (mode2) {
            sector[18] = sector[22] = 0x08;  // the subheader's submode, twice: form 1 data
            user = 24;
        }
        // The ISO sector's 2048 bytes land at 16 in mode 1 or at 24, after the subheader, in mode
        // 2.
        sector.replace(user, DISC_SECTOR, data, s * DISC_SECTOR, DISC_SECTOR);
        raw += sector;
    }
    raw.append(DISC_AUDIO_SECTORS * DISC_RAW_SECTOR, '\0');
    // The audio track starts right after the data, e.g. at 00:00:40 for 40 data sectors.
    std::string sheet = "FILE \"" + disc_base_name(bin) + "\" BINARY\n  TRACK 01 " +
                        (mode2 ? "MODE2/2352" : "MODE1/2352") + "\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n" +
                        "    INDEX 01 " + disc_msf(sectors) + "\n";
    // The cue is written only when the bin was.
    return write_file(bin, raw.data(), raw.size()) && write_file(cue, sheet.data(), sheet.size());
}
