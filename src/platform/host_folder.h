// host_folder.h -- folders named by the user's own host paths: the working folder, folders made
// for outputs, the real path of a file and paths taken beside another file
#pragma once

#include <string>

// Whether path names a folder (links followed).
bool host_is_folder(const char* path);

// Makes path the process's working folder. False with *reason, the host's words for the failure.
bool host_enter_folder(const char* path, const char** reason);

// Makes the folder path and every missing folder above it. False when one cannot be made or a
// part of the path is not a folder.
bool host_make_folders(const std::string& path);

// The absolute path of an existing file or folder, with no link, "." or ".." left in it.
bool host_real_path(const char* path, std::string* real);

// Where name leads from the folder that holds file: name itself when it is absolute or file has
// no folder part.
std::string host_path_beside(const char* file, const std::string& name);
