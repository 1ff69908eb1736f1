// games_folder.h -- the folder that holds the games, when the launcher is not started in it
#pragma once

#include <cstddef>

// The settings file (in the user's config folder) that remembers the folder chosen from the menu.
constexpr const char* GAMES_FOLDER_SETTING = "games-folder";

// Makes a host folder the working folder. False, with a one-line reason on standard error, when
// it cannot be entered.
bool games_folder_enter(const char* folder);

// The menu's start: enters the remembered folder when it still holds a game; otherwise (and
// always when choose_again is set) asks the user for one, starting in the remembered folder, else
// where the installation record says the collection was installed, else the home folder. A
// chosen folder that holds none of the games is refused, on the terminal, and asked for again;
// one that holds a game is remembered. -1 when the launcher is to run there; otherwise the exit
// status: 0 when the user cancelled, 1 when the folder cannot be entered.
int games_folder_from_menu(bool choose_again);

// Says on the terminal (once, at start) when the working folder holds none of the games, which
// leaves the dialog's buttons greyed.
void games_folder_tell_if_empty();

// The chooser the menu start asks: ui_choose_folder, or a test's double.
typedef bool (*GamesFolderChooser)(const char* title, const char* start_folder, char* folder, size_t size);
extern GamesFolderChooser games_folder_chooser;
