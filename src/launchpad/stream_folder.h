// stream_folder.h -- where the music stream files of a game lie: on the CD or beside the game data
#pragma once

// The stream file's full path in the game's stream folder (game 0: the first game, any other
// value: the second), or null when no folder is found or the path does not fit. Valid until the
// next call for the same game.
const char* stream_file_path(int game, const char* file_name);

// The game's stream folder, ending in a backslash: the CD's folder when a disc carries it, else
// "streams\" beside the game data. Null when neither exists. Valid until the next call for either
// game.
const char* find_stream_folder(int game);

// Says on the terminal and in the debug log where the game's stream folder was looked for (the
// CD-ROM letters and the folder beside the game data) and what to do, when it was not found.
void stream_folder_tell_not_found(int game);

// The first CD-ROM drive, in letter order, whose disc has the label ("<anydisc>": any label) and
// holds the folder; 0 when none.
char find_disc_drive(const char* volume_label, const char* folder);

// 1 when the folder ("\cv1\streams\") exists on the drive, else 0.
int drive_has_folder(char drive_letter, const char* folder);
