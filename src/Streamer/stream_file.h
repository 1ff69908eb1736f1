// stream_file.h -- the loaded stream file: header, tables, file_buffers and the open file
#pragma once

#include <cstdint>

#include "Streamer/file.h"
#include "Streamer/stream_format.h"

// Limits a file must keep before its sizes are allocated, so that a damaged header cannot make
// the loader (or the DSP, for the ring) ask for gigabytes and end the process.
constexpr uint32_t FILE_BUFFER_LIMIT = 64u << 20;
constexpr uint32_t STREAM_BUFFER_LIMIT = 64u << 20;

// The one loaded stream file of the process. Arrays of empty tables stay null; every offset,
// range and index in them has been checked against the file when the load succeeded.
struct StreamFile {
    StreamHeader* header;
    Segment* segments;
    Alternative* alternatives;
    Branch* branches;
    DirEntry* directory;
    Chunk* chunks;
    PacketOffset* packets;
    uint8_t* file_buffer[2];  // [0] a compressed chunk's stored bytes, [1] the cached chunk's plain bytes
    FsFile* file;             // open from the load to close_stream_file
    uint32_t length;          // file length in bytes
};

extern StreamFile stream_file;

// Opens the stream file at a DOS path, checks it against itself, loads header and tables and
// allocates both file_buffers. 0 on success; -1 after a warning, with nothing left open or
// allocated.
int load_stream_file(const char* path);

// The two halves of load_stream_file, for a caller that sets up the DSP's ring in between.
int load_stream_tables(const char* path);
void alloc_file_buffers();

// Releases header, tables and file_buffers, then closes the file.
void unload_stream_file();

// The two halves of unload_stream_file, for a caller that frees the DSP's ring in between.
void release_stream_tables();
void close_stream_file();
