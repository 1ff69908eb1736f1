// stream_format.h -- the on-disk records of a stream file (.str), held in memory as stored
#pragma once

#include <cstddef>
#include <cstdint>

// Records are packed and little-endian on disk and are read straight into these structs: the host
// must be little-endian, and every struct must have exactly the on-disk layout (asserted below).
// The 4-byte records fall on natural alignment by themselves. The 5-byte records are packed, so
// their target is unaligned: read it by value (a copy, or target_of), never bind a reference to
// it (std::min, EXPECT_EQ), which would be a misaligned access.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "stream records are read as stored");

constexpr uint32_t STREAM_VERSION = 1;

// Branch keys with a fixed meaning; every other key is a named branch.
constexpr uint8_t BRANCH_END = 0x40;
constexpr uint8_t BRANCH_RETURN = 0x41;

struct StreamHeader {
    uint8_t id[4];                // "STRM"
    uint32_t version;             // STREAM_VERSION
    uint8_t channels;             // 2 stereo, anything else mono
    uint8_t bits;                 // 16, anything else 8-bit
    uint16_t rate;                // Hz
    uint32_t stream_buffer_size;  // ring of DSP stream slot 0
    uint32_t dsp_param;           // handed to the DSP as parameter 256
    uint32_t segment_offset;
    uint32_t segment_count;  // 0: no audio
    uint32_t alternative_offset;
    uint32_t alternative_count;
    uint32_t branch_offset;
    uint32_t branch_count;
    uint32_t file_buffer_size;  // each of the two file_buffers
    uint32_t directory_offset;
    uint32_t directory_count;
    uint32_t chunk_offset;
    uint32_t chunk_count;
    uint32_t packet_offset;
    uint32_t packet_count;
    uint8_t reserved[32];
};

struct Segment {
    uint32_t audio_start;  // file offset of the first audio byte
    uint32_t audio_end;    // file offset just past the last
    uint32_t branches;
    uint32_t first_branch;
    uint32_t alternatives;
    uint32_t first_alternative;
};

struct __attribute__((packed)) Alternative {
    uint8_t key;      // level 0..255 this successor stands for
    uint32_t target;  // segment index; unaligned
};

struct __attribute__((packed)) Branch {
    uint8_t key;      // BRANCH_END, BRANCH_RETURN or a named branch
    uint32_t target;  // segment index; unaligned
};

struct DirEntry {
    uint32_t hash;  // name_hash of the sub-file's name; the directory is sorted by it
    uint32_t size;
    uint32_t chunks;
    uint32_t first_chunk;
};

struct Chunk {
    int32_t stored_size;  // >= 0 plain, that many bytes; < 0 compressed, -stored_size bytes
    uint32_t start;       // offset in the sub-file of the first byte
    uint32_t end;         // just past the last byte
    uint32_t packets;     // stored copies
    uint32_t first_packet;
};

// One entry of the packet offset table: the file offset of one stored copy of a chunk.
typedef uint32_t PacketOffset;

static_assert(sizeof(StreamHeader) == 104, "StreamHeader is 104 bytes on disk");
static_assert(sizeof(Segment) == 24, "Segment is 24 bytes on disk");
static_assert(sizeof(Alternative) == 5, "Alternative is 5 bytes on disk");
static_assert(sizeof(Branch) == 5, "Branch is 5 bytes on disk");
static_assert(sizeof(DirEntry) == 16, "DirEntry is 16 bytes on disk");
static_assert(sizeof(Chunk) == 20, "Chunk is 20 bytes on disk");
static_assert(sizeof(PacketOffset) == 4, "a packet offset is 4 bytes on disk");
static_assert(offsetof(StreamHeader, rate) == 10 && offsetof(StreamHeader, stream_buffer_size) == 12 &&
                  offsetof(StreamHeader, packet_count) == 68 && offsetof(StreamHeader, reserved) == 72,
              "StreamHeader fields sit at their on-disk offsets");

// The target as a value, for code that would otherwise bind a reference to the packed field.
inline uint32_t target_of(const Alternative& a)
{
    return a.target;
}
inline uint32_t target_of(const Branch& b)
{
    return b.target;
}

// The length of a chunk's stored bytes, whichever way it is stored.
inline uint32_t chunk_stored_length(const Chunk& chunk)
{
    int64_t stored = chunk.stored_size;
    return static_cast<uint32_t>(stored < 0 ? -stored : stored);
}

inline bool chunk_is_compressed(const Chunk& chunk)
{
    return chunk.stored_size < 0;
}

// The directory key of a sub-file name: "a".."z" fold to upper case, all other bytes count as
// they are. An empty name hashes to 0.
uint32_t name_hash(const char* name);
