// stream_file.h -- the loaded stream file: header, tables, file_buffers and the open file
#pragma once

#include <atomic>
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
    char path[1024];          // the DOS path it was opened by, for reports (cut short if longer)
};

extern StreamFile stream_file;

// Reads of stream files that failed or came up short (a scratched disc, a disc taken out, a mount
// that dropped): the loader's, and the thread's, one per segment. The thread writes them while
// control calls read them.
struct StreamReadFailures {
    std::atomic<uint32_t> count{0};  // since the process started
    std::atomic<int64_t> first{-1};  // byte offset of the first since the last load began; -1 none
};
extern StreamReadFailures stream_read_failures;

// Counts a failed or short read of the loaded stream file at a byte offset.
void stream_file_read_failed(uint32_t offset);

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
