// stream_folder.cpp -- where the music stream files of a game lie: on the CD or beside the game data
#include "launchpad/stream_folder.h"

#include "platform/dbg.h"
#include "platform/drive.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* const STREAM_CD_FOLDERS[2] = {"\\cv1\\streams\\", "\\cv2\\streams\\"};
const char STREAM_DISK_FOLDER[] = "streams\\";
const char STREAM_GAME_DATA[] = "gamedat";
const char STREAM_ANY_DISC[] = "<anydisc>";

// The texts hold folders formed from the working folder, so they are sized for the host's paths.
char stream_folder[DRIVE_PATH_SIZE];    // the last folder found, for either game
char stream_paths[2][DRIVE_PATH_SIZE];  // the last full path built, per game

// snprintf that tells whether the whole text fitted; a text that did not fit is not used.
template <size_t N, typename... Args>
bool stream_format(char (&out)[N], const char* format, Args... args)
{
    int n = snprintf(out, N, format, args...);
    return n >= 0 && static_cast<size_t>(n) < N;
}

}  // namespace

int drive_has_folder(char drive_letter, const char* folder)
{
    // Asked directly rather than by entering the folder, so the working folder is never touched.
    char path[256];
    if (!stream_format(path, "%c:%s", drive_letter, folder))
        return 0;
    return drive_folder_exists(path) ? 1 : 0;
}

// The scan over the drive table in use.
static char find_disc_drive_in_table(const char* volume_label, const char* folder)
{
    char cd_letters[26];
    int cd_count = 0;
    for (char letter = 'a'; letter <= 'z'; letter++) {
        char root[4];
        stream_format(root, "%c:\\", letter);
        if (drive_type(root) == DRIVE_CDROM)
            cd_letters[cd_count++] = letter;
    }
    bool any_disc = strcmp(volume_label, STREAM_ANY_DISC) == 0;
    for (int i = 0; i < cd_count; i++) {
        char root[4];
        char label[256];
        stream_format(root, "%c:\\", cd_letters[i]);
        bool have_label = drive_volume_label(root, label, sizeof label);
        bool qualifies = any_disc || (have_label && strcmp(label, volume_label) == 0);
        if (qualifies && drive_has_folder(cd_letters[i], folder))
            return cd_letters[i];
    }
    return 0;
}

char find_disc_drive(const char* volume_label, const char* folder)
{
    // Discs come and go and images are mounted while the launcher runs: every scan sees the
    // drives as they are now.
    drive_reload();
    return find_disc_drive_in_table(volume_label, folder);
}

const char* find_stream_folder(int game)
{
    // One table for the whole lookup, read afresh: discs come and go, and the working folder's
    // drive too may have changed since the last lookup.
    drive_reload();
    char cwd[DRIVE_PATH_SIZE];
    bool have_cwd = drive_get_cwd(cwd, sizeof cwd);
    const char* cd_folder = STREAM_CD_FOLDERS[game == 0 ? 0 : 1];
    char letter = find_disc_drive_in_table(STREAM_ANY_DISC, cd_folder);
    if (letter)
        return stream_format(stream_folder, "%c:%s", letter, cd_folder) ? stream_folder : nullptr;
    if (!have_cwd)
        return nullptr;
    // Inside the game data folder the streams lie one level up, beside it.
    const char* format = strstr(cwd, STREAM_GAME_DATA) ? "%s\\..\\%s" : "%s\\%s";
    if (!stream_format(stream_folder, format, cwd, STREAM_DISK_FOLDER))
        return nullptr;
    return drive_folder_exists(stream_folder) ? stream_folder : nullptr;
}

const char* stream_file_path(int game, const char* file_name)
{
    const char* folder = find_stream_folder(game);
    if (!folder)
        return nullptr;
    char* path = stream_paths[game == 0 ? 0 : 1];
    int n = snprintf(path, sizeof stream_paths[0], "%s%s", folder, file_name);
    return n >= 0 && static_cast<size_t>(n) < sizeof stream_paths[0] ? path : nullptr;
}

void stream_folder_tell_not_found(int game)
{
    const char* cd_folder = STREAM_CD_FOLDERS[game == 0 ? 0 : 1];
    std::string letters;
    for (char letter = 'a'; letter <= 'z'; letter++) {
        char root[4];
        stream_format(root, "%c:\\", letter);
        if (drive_type(root) == DRIVE_CDROM)
            letters += std::string(letters.empty() ? "" : ", ") + letter + ":";
    }
    std::string where = letters.empty() ? std::string("no CD-ROM drive letter") : "the CD-ROM drives " + letters;
    char cwd[DRIVE_PATH_SIZE], beside[DRIVE_PATH_SIZE + 16];
    if (drive_get_cwd(cwd, sizeof cwd) &&
        stream_format(beside, strstr(cwd, STREAM_GAME_DATA) ? "%s\\..\\%s" : "%s\\%s", cwd, STREAM_DISK_FOLDER))
        where += std::string(", then the folder ") + beside;
    dbg_tell((std::string("launchpad: the music was not found: looked for ") + cd_folder + " on " + where +
              "; put the disc in a CD-ROM drive, or give a CD-ROM letter a folder or disc image in the drive "
              "table (CORVANE_DRIVES), or start launchpad beside the streams folder")
                 .c_str());
}
