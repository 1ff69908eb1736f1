// stream_builder.h -- small stream files (.str) described in a few lines, for the tests
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct BuilderSegment {
    std::vector<uint8_t> audio;
    std::vector<std::pair<uint8_t, uint32_t>> branches;      // key, target, in table order
    std::vector<std::pair<uint8_t, uint32_t>> alternatives;  // key, target
};

struct BuilderSubFile {
    std::string name;
    std::vector<uint8_t> data;
    uint32_t chunk_size = 0;  // 0: the whole sub-file in one chunk
    bool compress = false;    // store every chunk in the compressed form (literal runs)
    uint32_t copies = 1;
    bool copies_share_bytes = false;  // every copy's offset names the first copy's bytes
};

struct BuilderStream {
    uint8_t channels = 1;
    uint8_t bits = 8;
    uint16_t rate = 8000;
    uint32_t stream_buffer_size = 4096;
    std::vector<BuilderSegment> segments;
    std::vector<BuilderSubFile> subfiles;
};

struct BuiltStream {
    std::vector<uint8_t> image;
    // Per sub-file name, per chunk, the file offsets of its copies (ascending).
    std::map<std::string, std::vector<std::vector<uint32_t>>> packets;
};

// Layout: header, the audio of every segment, the copies of the chunks (copy k of every chunk
// together), then the tables.
BuiltStream build_stream(const BuilderStream& stream);

// The compressed form of data made of literal runs and an end command only.
std::vector<uint8_t> literal_chunk(const std::vector<uint8_t>& data);

// A segment of n bytes, each holding value.
BuilderSegment filled_segment(size_t n, uint8_t value);

// Writes bytes to dir/name and returns the file's DOS path.
std::string put_stream(const std::string& dir, const char* name, const std::vector<uint8_t>& image);
