// cfg.h -- the user's own settings files, in $XDG_CONFIG_HOME/corvane/ (~/.config/corvane/)
#pragma once

#include <cstddef>
#include <string>

// The folder of our settings: $XDG_CONFIG_HOME/corvane, or ~/.config/corvane when XDG_CONFIG_HOME
// is unset, empty or relative (a relative value is ignored, as the desktop's rules say; HOME must
// be absolute too). False when neither gives a folder. The drive table, the registry record and
// the settings files all live there.
bool cfg_folder(std::string* folder);

// The user's home folder (HOME when absolute). False when there is none.
bool cfg_home_folder(std::string* folder);

// Reads the first line of the settings file of that name, without its line end. False when the
// file is missing or unreadable, or the line is empty or does not fit in size.
bool cfg_read_line(const char* name, char* text, size_t size);

// Makes the settings file of that name hold the one line text, creating the folder (for the
// user alone) when needed. The file is written beside its place and then renamed into it, so it
// is never left half written. False on any failure, and for a text that holds a line end.
bool cfg_write_line(const char* name, const char* text);
