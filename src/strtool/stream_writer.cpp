// stream_writer.cpp -- lays out a stream file: header, tables, then each segment's audio followed
// by the chunk copies that fall behind it
#include "strtool/stream_writer.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Streamer/decompress.h"
#include "Streamer/stream_file.h"
#include "dsp/dsp.h"
#include "strtool/compress.h"
#include "strtool/tool.h"

// This name is reserved: directory_order refuses it as a sub-file name and adds the list under it
// itself.
const char* const SUBFILE_NAMES = "$names";

static bool check_rules(const StreamContent& content, std::string* error)
{
    uint64_t count = content.segments.size();
    // The player's ring holds whole frames only.
    uint32_t ring = dsps_ring_size(content.stream_buffer_size, content.bits, content.channels);
    for (size_t s = 0; s < count; s++) {
        const SegmentContent& seg = content.segments[s];
        // Segments without audio could form a cycle that the player would queue without end.
        if (seg.audio.empty())
            return tool_fail(error, "segment %zu has no audio", s);
        // A segment only ever enters a ring with at least one byte to spare.
        if (seg.audio.size() >= ring)
            return tool_fail(error, "segment %zu has %zu bytes of audio; stream_buffer_size %u must exceed it%s", s,
                             seg.audio.size(), content.stream_buffer_size,
                             ring == content.stream_buffer_size ? "" : " in whole frames");
        // Targets are indexes into the segment table, so any target of count or more points past
        // it.
        for (const Branch& b : seg.branches)
            if (target_of(b) >= count)
                return tool_fail(error, "segment %zu: branch %u targets segment %u of %zu", s, b.key, target_of(b),
                                 size_t(count));
        for (const Alternative& a : seg.alternatives)
            if (target_of(a) >= count)
                return tool_fail(error, "segment %zu: alternative %u targets segment %u of %zu", s, a.key, target_of(a),
                                 size_t(count));
    }
    return true;
}

// The sub-files in directory order (by hash), with the list of names added.
static bool directory_order(const StreamContent& content, std::vector<SubFileContent>* files, std::string* error)
{
    // With no sub-files, files is left untouched and no names list is added, so the directory
    // stays empty.
    if (content.subfiles.empty())
        return true;
    std::vector<std::string> names;
    for (const SubFileContent& f : content.subfiles) {
        // The two-character set is built with an explicit length because a C string would end at
        // the NUL and search only for '\n'.
        if (f.name.empty() || f.name.find_first_of(std::string("\n\0", 2)) != std::string::npos)
            return tool_fail(error, "sub-file name \"%s\" is empty or holds a line end", f.name.c_str());
        if (f.name == SUBFILE_NAMES)
            return tool_fail(error, "sub-file name \"%s\" is reserved for the list of names", SUBFILE_NAMES);
        names.push_back(f.name);
    }
    // The names are sorted so that the list's bytes do not depend on the order of the description.
    std::sort(names.begin(), names.end());
    SubFileContent list{SUBFILE_NAMES, {}};
    for (const std::string& name : names) {
        list.bytes.insert(list.bytes.end(), name.begin(), name.end());
        // Every name, the last included, ends in '\n', which stored_parse_names reads back.
        list.bytes.push_back('\n');
    }
    *files = content.subfiles;
    files->push_back(list);
    // The directory is kept in hash order, and the names list is placed by its hash like any other
    // sub-file.
    std::sort(files->begin(), files->end(), [](const SubFileContent& a, const SubFileContent& b) {
        return name_hash(a.name.c_str()) < name_hash(b.name.c_str());
    });
    // After the sort, any two equal hashes lie next to each other, so comparing neighbours finds
    // every collision, including one with the names list.
    for (size_t i = 1; i < files->size(); i++) {
        const std::string& a = (*files)[i - 1].name;
        const std::string& b = (*files)[i].name;
        if (name_hash(a.c_str()) == name_hash(b.c_str()))
            return tool_fail(error, "sub-files \"%s\" and \"%s\" have the same name hash %08X", a.c_str(), b.c_str(),
                             name_hash(a.c_str()));
    }
    return true;
}

// This is a chunk's table record together with its bytes as they will be stored, whether plain or
// compressed.
struct StoredChunk {
    Chunk record;
    std::vector<uint8_t> stored;
};

// Compressed only when shorter, and only when the decoder gives the bytes back exactly.
static bool store_chunk(const uint8_t* plain, uint32_t length, bool compress, StoredChunk* chunk, std::string* error)
{
    chunk->stored.assign(plain, plain + length);
    // A positive stored_size means plain bytes, while a negative one marks a compressed chunk of
    // that many bytes.
    chunk->record.stored_size = int32_t(length);
    // Below 2 bytes the compressed buffer of length - 1 would be empty, so such chunks stay plain.
    if (!compress || length < 2)
        return true;
    // The buffer is one byte shorter than the chunk, so a result is kept only when strictly
    // shorter. For example, a 100-byte chunk gets 99 bytes, and a 0 return keeps the plain bytes.
    std::vector<uint8_t> packed(length - 1);
    size_t packed_length = compress_chunk(plain, length, packed.data(), packed.size());
    if (packed_length == 0)
        return true;
    // The compressed bytes are expanded again and compared, so a chunk that does not decode
    // exactly fails the build instead of being written.
    std::vector<uint8_t> check(length);
    size_t produced = 0;
    if (!decompress_chunk(packed.data(), packed_length, check.data(), check.size(), &produced) || produced != length ||
        memcmp(check.data(), plain, length) != 0)
        return tool_fail(error, "the compressor produced a chunk the decoder does not expand to its bytes");
    packed.resize(packed_length);
    chunk->stored = std::move(packed);
    // For example, 100 bytes packed into 60 are recorded as -60.
    chunk->record.stored_size = -int32_t(packed_length);
    return true;
}

template <typename Record>
static void put_table(std::vector<uint8_t>* image, uint32_t offset, const std::vector<Record>& records)
{
    // Empty tables get offset 0 from place, and nothing is copied for them.
    if (!records.empty())
        memcpy(image->data() + offset, records.data(), records.size() * sizeof(Record));
}

bool write_stream_image(const StreamContent& content, std::vector<uint8_t>* image, std::string* error)
{
    if (content.copies == 0)
        return tool_fail(error, "copies must be at least 1");
    if (content.chunk_size == 0 || content.chunk_size > FILE_BUFFER_LIMIT)
        return tool_fail(error, "chunk_size must be within 1..%u", FILE_BUFFER_LIMIT);
    // The stream buffer size is checked only when there are segments to play.
    if (!content.segments.empty() &&
        (content.stream_buffer_size == 0 || content.stream_buffer_size > STREAM_BUFFER_LIMIT))
        return tool_fail(error, "stream_buffer_size must be within 1..%u", STREAM_BUFFER_LIMIT);
    if (!check_rules(content, error))
        return false;
    std::vector<SubFileContent> files;
    if (!directory_order(content, &files, error))
        return false;

    // The file's offsets are 32-bit and the engine seeks with signed ones.
    const uint64_t FILE_LIMIT = INT32_MAX;

    // Each segment record holds its counts and first indexes into the flattened branch and
    // alternative tables. For example, a first segment with 2 branches makes the second start at
    // branch 2. The audio offsets are filled in later.
    std::vector<Segment> segments;
    std::vector<Alternative> alternatives;
    std::vector<Branch> branches;
    for (const SegmentContent& s : content.segments) {
        segments.push_back(Segment{0, 0, uint32_t(s.branches.size()), uint32_t(branches.size()),
                                   uint32_t(s.alternatives.size()), uint32_t(alternatives.size())});
        branches.insert(branches.end(), s.branches.begin(), s.branches.end());
        alternatives.insert(alternatives.end(), s.alternatives.begin(), s.alternatives.end());
    }

    std::vector<DirEntry> directory;
    std::vector<StoredChunk> chunks;
    uint32_t file_buffer_size = 0;
    // Files come in hash order, so the directory does too.
    for (const SubFileContent& f : files) {
        if (f.bytes.size() > FILE_LIMIT)
            return tool_fail(error, "sub-file \"%s\" is larger than 2 GiB", f.name.c_str());
        uint32_t size = uint32_t(f.bytes.size());
        // The entry's first chunk is the current chunk count, so each sub-file's chunks are
        // consecutive in the chunk table.
        directory.push_back(DirEntry{name_hash(f.name.c_str()), size, 0, uint32_t(chunks.size())});
        // For example, a sub-file of size 10 with chunk_size 4 gives the ranges [0,4), [4,8) and
        // [8,10). A sub-file of size 0 gets no chunks.
        for (uint32_t start = 0; start < size; start += std::min(content.chunk_size, size - start)) {
            uint32_t length = std::min(content.chunk_size, size - start);
            StoredChunk chunk;
            chunk.record = Chunk{0, start, start + length, content.copies, 0};
            if (!store_chunk(f.bytes.data() + start, length, content.compress, &chunk, error))
                return false;
            chunks.push_back(std::move(chunk));
            directory.back().chunks++;
            // The file buffer is sized to the largest chunk's plain length.
            file_buffer_size = std::max(file_buffer_size, length);
        }
    }

    StreamHeader h{};
    memcpy(h.id, "STRM", 4);
    h.version = STREAM_VERSION;
    h.channels = content.channels;
    h.bits = content.bits;
    h.rate = content.rate;
    h.stream_buffer_size = content.stream_buffer_size;
    h.dsp_param = content.dsp_param;
    h.file_buffer_size = file_buffer_size;
    uint64_t chunk_count = chunks.size();
    uint64_t packet_count = chunk_count * content.copies;
    uint64_t at = sizeof h;
    // The tables are placed back to back after the header, in the order of the calls below. An
    // empty table gets offset 0, and offsets and counts are clamped to 32 bits.
    auto place = [&at](uint32_t* offset, uint32_t* count, uint64_t n, size_t record) {
        *offset = n ? uint32_t(std::min<uint64_t>(at, UINT32_MAX)) : 0;
        *count = uint32_t(std::min<uint64_t>(n, UINT32_MAX));
        at += n * record;
    };
    place(&h.segment_offset, &h.segment_count, segments.size(), sizeof(Segment));
    place(&h.alternative_offset, &h.alternative_count, alternatives.size(), sizeof(Alternative));
    place(&h.branch_offset, &h.branch_count, branches.size(), sizeof(Branch));
    place(&h.directory_offset, &h.directory_count, directory.size(), sizeof(DirEntry));
    place(&h.chunk_offset, &h.chunk_count, chunk_count, sizeof(Chunk));
    place(&h.packet_offset, &h.packet_count, packet_count, sizeof(PacketOffset));

    // Copy k of chunk i is the (k * chunks + i)-th of all copies; they are dealt out along the
    // segments in that order, so each copy set spans the file and a reader finds a copy of every
    // chunk behind some stretch of audio. Without audio they all follow the tables.
    uint64_t slots = std::max<uint64_t>(segments.size(), 1);
    std::vector<PacketOffset> packets(packet_count);
    uint64_t next_copy = 0;
    std::vector<std::pair<uint64_t, size_t>> placed;  // (offset, chunk) of every copy, in file order
    for (uint64_t slot = 0; slot < slots; slot++) {
        if (!segments.empty()) {
            segments[slot].audio_start = uint32_t(std::min<uint64_t>(at, UINT32_MAX));
            at += content.segments[slot].audio.size();
            segments[slot].audio_end = uint32_t(std::min<uint64_t>(at, UINT32_MAX));
        }
        // Copy n goes to slot n * slots / packet_count. For example, with 3 segments and 2 chunks
        // of 2 copies each, copies 0 and 1 follow segment 0, copy 2 follows segment 1 and copy 3
        // follows segment 2.
        for (; next_copy < packet_count && next_copy * slots / packet_count == slot; next_copy++) {
            size_t chunk = size_t(next_copy % chunk_count);
            uint64_t copy = next_copy / chunk_count;
            // The packet table is indexed as chunk * copies + copy, matching the first_packet set
            // below.
            packets[chunk * content.copies + copy] = PacketOffset(std::min<uint64_t>(at, UINT32_MAX));
            placed.emplace_back(at, chunk);
            at += chunks[chunk].stored.size();
        }
        // The running offset is 64-bit, so it cannot wrap before this check, which is made after
        // each slot.
        if (at > FILE_LIMIT)
            return tool_fail(error, "the stream file would be larger than 2 GiB");
    }
    std::vector<Chunk> chunk_table;
    for (size_t i = 0; i < chunks.size(); i++) {
        // Copies of chunk i occupy packets i * copies up to (i + 1) * copies - 1.
        chunks[i].record.first_packet = uint32_t(i * content.copies);
        chunk_table.push_back(chunks[i].record);
    }

    // The image is zero-filled to its full length before the header, the tables, the audio and the
    // copies are written at their places.
    image->assign(at, 0);
    memcpy(image->data(), &h, sizeof h);
    put_table(image, h.segment_offset, segments);
    put_table(image, h.alternative_offset, alternatives);
    put_table(image, h.branch_offset, branches);
    put_table(image, h.directory_offset, directory);
    put_table(image, h.chunk_offset, chunk_table);
    put_table(image, h.packet_offset, packets);
    for (size_t s = 0; s < segments.size(); s++)
        if (!content.segments[s].audio.empty())
            memcpy(image->data() + segments[s].audio_start, content.segments[s].audio.data(),
                   content.segments[s].audio.size());
    // Each copy is written at the offset it was given during placement.
    for (const auto& copy : placed)
        memcpy(image->data() + copy.first, chunks[copy.second].stored.data(), chunks[copy.second].stored.size());
    return true;
}
