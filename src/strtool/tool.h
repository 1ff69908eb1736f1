// tool.h -- strtool's commands, each in a file of its own
#pragma once

#include <cstddef>
#include <string>

// Maps a host path (absolute or relative to the working folder) to the DOS path the engine's
// file wrappers take.
bool tool_dos_path(const char* host_path, char* dos, size_t dos_size);

// Sets *error to the formatted one-line reason and returns false, for "return tool_fail(...)".
bool tool_fail(std::string* error, const char* format, ...) __attribute__((format(printf, 2, 3)));

// strtool build DESCRIPTION OUT: false with a one-line reason.
bool strtool_build(const char* description_path, const char* out_path, std::string* error);

// strtool info [--json] FILE: prints to standard output; a refused file's warnings go to the debug
// channel. False with a one-line reason.
bool strtool_info(const char* path, bool as_json, std::string* error);

// strtool extract FILE NAME OUT | FILE --all DIR [--names LIST]; argv holds what follows the
// command's name. False with a one-line reason.
bool strtool_extract_command(int argc, char** argv, std::string* error);

// strtool play FILE [--cue K] [--level L] [--branch B] [--volume V] [--seconds S] [--trace]
// [--read NAME] (a sub-file read while the music plays).
bool strtool_play_command(int argc, char** argv, std::string* error);

// strtool render FILE OUT.wav [--cue K] [--level L] [--volume V] [--seconds S]
// [--at SECONDS:branch=B] [--at SECONDS:level=L] [--trace]: in virtual time, into a WAV file.
bool strtool_render_command(int argc, char** argv, std::string* error);
