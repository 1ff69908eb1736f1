// stream_writer.h -- lays out a whole stream file from its content: tables, audio, chunk copies
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Streamer/stream_format.h"

struct SegmentContent {
    std::vector<uint8_t> audio;  // PCM as stored
    std::vector<Branch> branches;
    std::vector<Alternative> alternatives;
};

struct SubFileContent {
    std::string name;
    std::vector<uint8_t> bytes;
};

struct StreamContent {
    uint8_t channels;
    uint8_t bits;
    uint16_t rate;
    uint32_t stream_buffer_size;
    uint32_t dsp_param;
    std::vector<SegmentContent> segments;
    std::vector<SubFileContent> subfiles;
    uint32_t chunk_size;  // sub-files are cut into chunks of this size
    bool compress;        // store a chunk compressed when that is shorter
    uint32_t copies;      // stored copies of each chunk, spread along the file
};

// The sub-file that lists the names of the others, one per line, since the directory keeps
// hashes only. The engine sees an ordinary sub-file.
extern const char* const SUBFILE_NAMES;

// Builds the file image. False with a one-line reason when the content cannot form a valid file
// (rule targets, hash collisions, sizes beyond the format's limits).
bool write_stream_image(const StreamContent& content, std::vector<uint8_t>* image, std::string* error);
