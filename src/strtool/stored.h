// stored.h -- what a loaded stream file stores for its sub-files: chunk copies and the names list
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Streamer/stream_format.h"

// One stored copy of a chunk of the loaded stream file, expanded to the chunk's bytes as the
// engine reads it; false when the copy is damaged (not read whole, or not expanding exactly).
bool stored_read_copy(const Chunk& chunk, uint32_t copy, std::vector<uint8_t>* plain);

// A sub-file's bytes from the first intact copy of each chunk; false when a chunk has none.
bool stored_read_subfile(const DirEntry& entry, std::vector<uint8_t>* bytes);

// The names of a names list (strtool build's own, or one given to extract): one name a line, a
// carriage return before the line's end dropped, empty lines skipped, the last line counted
// without its line end too.
std::vector<std::string> stored_parse_names(const std::vector<uint8_t>& list);

// Names by hash, from the list of names that strtool build adds (itself included).
std::map<uint32_t, std::string> stored_names();
