// chunk_copy.cpp -- one stored copy of a sub-file chunk, read from the open stream file and checked
#include "Streamer/chunk_copy.h"

#include "Streamer/decompress.h"
#include "Streamer/stream_file.h"

bool chunk_read_copy(const Chunk& chunk, uint32_t packet, uint8_t* plain)
{
    uint32_t expanded = chunk.end - chunk.start;
    uint32_t stored = chunk_stored_length(chunk);
    uint8_t* into = chunk_is_compressed(chunk) ? stream_file.file_buffer[0] : plain;
    if (file_seek(stream_file.file, static_cast<int32_t>(stream_file.packets[packet])) != 0 ||
        file_read(stream_file.file, into, stored) != stored)
        return false;
    if (!chunk_is_compressed(chunk))
        return true;
    size_t produced = 0;
    return decompress_chunk(into, stored, plain, expanded, &produced) && produced == expanded;
}
