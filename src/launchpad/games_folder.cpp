// games_folder.cpp -- where the launcher works when started with --folder or from the menu
#include "launchpad/games_folder.h"

#include "platform/cfg.h"
#include "platform/dbg.h"
#include "platform/drive.h"
#include "platform/host_folder.h"
#include "platform/reg.h"
#include "platform/ui.h"

#include <cstdio>

// The collection's installation record, as the installer reads it.
static const char RECORD_KEY[] = "Software\\Brenlow\\CV: Mivosa Saga";
static const char RECORD_INSTALLED_TO[] = "Installed To:";
static const char CHOOSER_TITLE[] = "Choose the folder that holds the Corvane 2 games";

static const size_t FOLDER_SIZE = 4096;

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
    RegKey* key = nullptr;
    if (!reg_open_key("HKEY_LOCAL_MACHINE", RECORD_KEY, &key))
        return false;
    char dos[1024];
    bool found = reg_query_value(key, RECORD_INSTALLED_TO, dos, sizeof dos);
    reg_close_key(key);
    dos[sizeof dos - 1] = '\0';  // a binary value may fill the buffer without a terminator
    return found && drive_to_host(dos, host, size) && host_is_folder(host);
}

int games_folder_from_menu()
{
    char folder[FOLDER_SIZE];
    if (cfg_read_line(GAMES_FOLDER_SETTING, folder, sizeof folder) && host_is_folder(folder))
        return games_folder_enter(folder) ? -1 : 1;
    char start[FOLDER_SIZE];
    if (!installed_folder(start, sizeof start))
        start[0] = '\0';
    if (!games_folder_chooser(CHOOSER_TITLE, start, folder, sizeof folder))
        return 0;
    if (!games_folder_enter(folder))
        return 1;
    // Not remembered: the launcher still runs, and asks again next time.
    if (!cfg_write_line(GAMES_FOLDER_SETTING, folder))
        fprintf(stderr, "launchpad: cannot remember the games folder %s\n", dbg_quote(folder).c_str());
    return -1;
}
