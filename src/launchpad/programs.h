// programs.h -- the launcher's program table and the start of a game
#pragma once

constexpr int PROGRAM_COUNT = 4;
constexpr int PROGRAM_TEXT = 64;

// Programs and their current folders, relative to the launcher's working folder; the row is the
// game dialog's result code.
extern const char program_files[PROGRAM_COUNT][PROGRAM_TEXT];
extern const char program_folders[PROGRAM_COUNT][PROGRAM_TEXT];

// Whether the game dialog's check finds a program file beside the launcher: it opens for reading.
bool program_file_present(const char* file);

// Whether the working folder holds any of the programs the dialog offers.
bool programs_any_present();

// The programs the dialog offers, as one text for the user ("corv2.exe, ts1.exe or ts2.exe").
extern const char PROGRAMS_OFFERED[];

// Starts the program of a row and waits until it has ended. A program that cannot be started
// (or a row outside the table) returns at once; the screens say nothing, the terminal and the
// debug log say why.
void launch_game(int row);
