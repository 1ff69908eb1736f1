// chunk_copy.h -- one stored copy of a sub-file chunk, read from the open stream file and checked
#pragma once

#include <cstdint>

#include "Streamer/stream_format.h"

// Reads the chunk's copy at packet offset table index `packet` and leaves its end - start plain
// bytes in plain (room for that many); a compressed copy's stored bytes pass through the first
// file_buffer. False when the copy is damaged: it cannot be read whole, or it does not expand to
// exactly the chunk's length. plain then holds whatever the attempt left there.
bool chunk_read_copy(const Chunk& chunk, uint32_t packet, uint8_t* plain);
