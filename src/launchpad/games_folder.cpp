// games_folder.cpp -- where the launcher works when started with --folder or from the menu
#include "launchpad/games_folder.h"

#include "launchpad/programs.h"
#include "platform/cfg.h"
#include "platform/dbg.h"
#include "platform/drive.h"
#include "platform/host_folder.h"
#include "platform/reg.h"
#include "platform/ui.h"

#include <cstdio>
#include <string>

// The collection's installation record, as the installer reads it.
static const char RECORD_KEY[] = "Software\\Brenlow\\CV: Mivosa Saga";
static const char RECORD_INSTALLED_TO[] = "Installed To:";
static const char CHOOSER_TITLE[] = "Choose the folder that holds the Corvane 2 games";
static const char CHOOSER_TITLE_AGAIN[] = "No games there: choose the folder that holds corv2.exe, ts1.exe or ts2.exe";

static const size_t FOLDER_SIZE = 4096;

// The menu start asks through this pointer, so a replacement function changes how the folder is
// chosen.
GamesFolderChooser games_folder_chooser = ui_choose_folder;

bool games_folder_enter(const char* folder)
{
    const char* reason;
    if (host_enter_folder(folder, &reason))
        return true;
    fprintf(stderr, "launchpad: cannot work in %s: %s\n", dbg_quote(folder).c_str(), reason);
    return false;
}

// The host folder the installation record names, when it maps to one that exists.
static bool installed_folder(char* host, size_t size)
{
    // Succeeds only when the key opens, the value is read, its drive path maps to a host path and
    // that path is an existing folder; the key is closed before the value is checked.
    RegKey* key = nullptr;
    if (!reg_open_key("HKEY_LOCAL_MACHINE", RECORD_KEY, &key))
        return false;
    char dos[1024];
    bool found = reg_query_value(key, RECORD_INSTALLED_TO, dos, sizeof dos);
    reg_close_key(key);
    dos[sizeof dos - 1] = '\0';  // a binary value may fill the buffer without a terminator
    return found && drive_to_host(dos, host, size) && host_is_folder(host);
}

static void games_folder_tell_none(const char* folder, const char* what_to_do)
{
    dbg_tell((std::string("launchpad: ") + dbg_quote(folder) + " holds none of the games (" + PROGRAMS_OFFERED + "); " +
              what_to_do)
                 .c_str());
}

// Where the chooser opens: the folder asked about before, else the installed folder, else home.
static void chooser_start(const char* remembered, char* start, size_t size)
{
    if (remembered && host_is_folder(remembered)) {
        snprintf(start, size, "%s", remembered);
        return;
    }
    if (installed_folder(start, size))
        return;
    std::string home;
    // The strict comparison leaves room for the terminator; a home path too long to fit, or none
    // at all, leaves an empty start folder.
    if (cfg_home_folder(&home) && home.size() < size)
        snprintf(start, size, "%s", home.c_str());
    else
        start[0] = '\0';
}

int games_folder_from_menu(bool choose_again)
{
    char remembered[FOLDER_SIZE];
    bool have_remembered = cfg_read_line(GAMES_FOLDER_SETTING, remembered, sizeof remembered);
    // With choose_again set, the remembered folder is skipped here but still becomes the chooser's
    // start folder below.
    if (have_remembered && !choose_again && host_is_folder(remembered)) {
        if (!games_folder_enter(remembered))
            return 1;
        if (programs_any_present())
            return -1;
        // A remembered folder that is now empty of games is reported, then control falls through
        // to the chooser.
        games_folder_tell_none(remembered, "choose the folder that holds them");
    }
    char start[FOLDER_SIZE];
    chooser_start(have_remembered ? remembered : nullptr, start, sizeof start);
    const char* title = CHOOSER_TITLE;
    // Repeats until the user cancels, a folder cannot be entered or a folder with a game is
    // chosen.
    for (;;) {
        char folder[FOLDER_SIZE];
        if (!games_folder_chooser(title, start, folder, sizeof folder))
            return 0;
        // The folder is entered before it is checked, because programs_any_present looks in the
        // working folder; a refused folder stays the working folder until another is chosen.
        if (!games_folder_enter(folder))
            return 1;
        if (programs_any_present()) {
            // Not remembered: the launcher still runs, and asks again next time.
            if (!cfg_write_line(GAMES_FOLDER_SETTING, folder))
                fprintf(stderr, "launchpad: cannot remember the games folder %s\n", dbg_quote(folder).c_str());
            return -1;
        }
        games_folder_tell_none(folder, "choose the folder that holds them (the one with corv2.exe)");
        // The next prompt opens in the refused folder, so the user can move from there.
        snprintf(start, sizeof start, "%s", folder);
        title = CHOOSER_TITLE_AGAIN;
    }
}

void games_folder_tell_if_empty()
{
    if (programs_any_present())
        return;
    char dos[FOLDER_SIZE], host[FOLDER_SIZE];
    // Falls back to the words "this folder" when the working folder cannot be read or mapped to a
    // host path.
    const char* here = drive_get_cwd(dos, sizeof dos) && drive_to_host(dos, host, sizeof host) ? host : "this folder";
    games_folder_tell_none(here, "start launchpad in the folder that holds them, or choose it with launchpad "
                                 "--choose-folder");
}
