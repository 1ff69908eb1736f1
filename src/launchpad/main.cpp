// main.cpp -- launchpad's entry: the instance guard, then the game dialog until the user leaves
#include "launchpad/cd_image.h"
#include "launchpad/command_line.h"
#include "launchpad/game_dialog.h"
#include "launchpad/games_folder.h"
#include "launchpad/guard.h"
#include "launchpad/programs.h"
#include "launchpad/stream_player.h"
#include "platform/ui.h"

// The module instance: the dialog, the player's class and its window are made for it.
static void* launchpad_instance;
// Started from the menu: the games folder is found once the guard has let the launcher run.
static bool launchpad_from_menu;
// --choose-folder: from the menu, with the folder asked for again.
static bool launchpad_choose_folder;

static bool register_player_class(void* instance)
{
    UiWindowClass wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.proc = player_window_proc;
    wc.instance = instance;
    wc.icon = ui_load_icon(IDI_APPLICATION);
    wc.cursor = ui_load_cursor(IDC_ARROW);
    wc.background = COLOR_ACTIVEBORDER + 1;
    wc.class_name = PLAYER_CLASS_NAME;
    return ui_register_class(&wc) != 0;
}

int WinMain(void* instance, void*, char*, int)
{
    launchpad_instance = instance;
    if (!register_player_class(launchpad_instance))
        return 0;
    if (!guard_enter())
        return 0;  // a sibling or a game runs: no window; the guard has said why on the terminal
    // The folder chooser is a window, so it comes after the guard like every other one.
    int status;
    if (launchpad_from_menu && (status = games_folder_from_menu(launchpad_choose_folder)) >= 0) {
        guard_leave();
        return status;
    }
    games_folder_tell_if_empty();

    for (;;) {
        intptr_t result = ui_dialog_box(&game_dialog_template, nullptr, game_dialog_proc, 0);
        // A dialog that cannot be shown would fail again at once: end instead of looping.
        if (result == -1 || result == GAME_DIALOG_QUIT)
            break;
        if (result >= 0 && result < PROGRAM_COUNT)
            launch_game(static_cast<int>(result));
        else if (result == GAME_DIALOG_PLAYER)
            stream_player();
    }
    guard_leave();
    return 0;
}

int main(int argc, char** argv)
{
    LaunchpadOptions options;
    int status = command_line_read(argc, argv, &options);
    if (status >= 0)
        return status;
    if (!cd_image_apply(options))
        return 1;
    if (options.start == LAUNCHPAD_FOLDER && !games_folder_enter(options.folder))
        return 1;
    launchpad_from_menu = options.start == LAUNCHPAD_MENU || options.start == LAUNCHPAD_CHOOSE;
    launchpad_choose_folder = options.start == LAUNCHPAD_CHOOSE;

    static int module_marker;
    static char command_line[] = "";
    return WinMain(&module_marker, nullptr, command_line, SW_SHOWNORMAL);
}
