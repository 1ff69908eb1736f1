// description.h -- reads a stream description (JSON) and the audio and files it names
#pragma once

#include <string>
#include <vector>

#include "strtool/stream_writer.h"

// Fills content from the description at a host path; paths in it are relative to its folder.
// inputs receives the host path of every file read (the description first). False with a
// one-line reason on any fault of the description or of a file it names.
bool read_description(const char* path, StreamContent* content, std::vector<std::string>* inputs, std::string* error);
