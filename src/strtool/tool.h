// tool.h -- strtool's commands, each in a file of its own
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// strtool's own inputs and outputs are the user's host paths, read and written as such. Only a
// stream file that the engine itself opens is given to it as a DOS path: this maps a host path
// (absolute or relative to the working folder) that names a regular file to the DOS path that
// the engine maps back to that very file. False with a one-line reason.
bool tool_engine_path(const char* host_path, char* dos, size_t dos_size, std::string* error);

// A whole input file (regular files only, at most max_bytes). False with a one-line reason.
bool tool_read_input(const char* path, size_t max_bytes, std::vector<uint8_t>* bytes, std::string* error);

// Replaces an output file atomically: it holds all of the bytes or keeps what it held. False with
// a one-line reason.
bool tool_write_output(const char* path, const void* bytes, size_t size, std::string* error);

// Refuses an output that is the same host file as an input, however either is spelled.
bool tool_output_is_not_input(const char* out_path, const char* input_path, std::string* error);

// Starts the engine on a stream file for sub-file reads (not from loose files). False with a
// one-line reason; else tool_engine_stop ends it.
bool tool_engine_start(const char* path, std::string* error);
void tool_engine_stop();

// A whole sub-file, read by the engine's worker thread as it serves any reader. False with a
// one-line reason when the stream file has no such sub-file.
bool tool_read_subfile(const char* name, std::vector<uint8_t>* bytes, std::string* error);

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

// strtool graph FILE OUT: the music's structure as a picture (.svg, .png) or a Graphviz graph
// (.dot). False with a one-line reason.
bool strtool_graph(const char* path, const char* out, std::string* error);

// strtool check FILE: every check of info, every copy of every chunk, every sub-file read through
// the engine; prints one line per fault. False with a one-line reason when any is found.
bool strtool_check(const char* path, std::string* error);
