// programs.h -- the launcher's program table and the start of a game
#pragma once

constexpr int PROGRAM_COUNT = 4;
constexpr int PROGRAM_TEXT = 64;

// Programs and their current folders, relative to the launcher's working folder; the row is the
// game dialog's result code.
extern const char program_files[PROGRAM_COUNT][PROGRAM_TEXT];
extern const char program_folders[PROGRAM_COUNT][PROGRAM_TEXT];

// Starts the program of a row and waits until it has ended. A program that cannot be started
// (or a row outside the table) returns at once, silently.
void launch_game(int row);
