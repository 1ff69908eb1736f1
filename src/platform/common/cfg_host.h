// cfg_host.h -- what each host gives the settings reader, which both share (common/cfg_line.cpp)
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The first max_bytes of the settings file of that name in the settings folder (all of it when
// shorter). A regular file only: a FIFO or a device put there is refused without being waited
// on. False when the file is missing, of another kind or unreadable.
bool cfg_host_read_head(const char* name, size_t max_bytes, std::vector<uint8_t>* bytes);
