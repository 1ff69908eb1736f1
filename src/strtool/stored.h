// stored.h -- what a loaded stream file stores for its sub-files: chunk copies and the names list
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Streamer/stream_format.h"

enum StoredCopy { STORED_SOUND, STORED_UNREADABLE, STORED_UNEXPANDABLE };

// Reads one stored copy of a chunk of the loaded stream file and expands it to the chunk's bytes.
StoredCopy stored_read_copy(const Chunk& chunk, uint32_t copy, std::vector<uint8_t>* plain);

// A sub-file's bytes from the first copy of each chunk; false when one does not read or expand.
bool stored_read_subfile(const DirEntry& entry, std::vector<uint8_t>* bytes);

// Names by hash, from the list of names that strtool build adds (itself included).
std::map<uint32_t, std::string> stored_names();
