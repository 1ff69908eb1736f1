// stream_builder.cpp -- writes small stream files for the tests
#include "support/stream_builder.h"

#include <algorithm>
#include <cstring>

#include "Streamer/stream_format.h"
#include "platform/drive.h"
#include "support/support.h"

// Cuts data into literal runs of up to 112 bytes, each a multiple of 4 and led by the command byte
// 0xE0 + run/4 - 1. The 0 to 3 bytes left go under the end command 0xFC | count. For 10 bytes: a
// run of 10 & ~3 = 8 under 0xE1, then 0xFE and the last 2 bytes, 12 bytes in all. Empty data gives
// the single byte 0xFC.
std::vector<uint8_t> literal_chunk(const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> out;
    size_t at = 0;
    while (data.size() - at >= 4) {
        size_t run = std::min<size_t>(112, (data.size() - at) & ~size_t(3));
        out.push_back(static_cast<uint8_t>(0xE0 + run / 4 - 1));
        out.insert(out.end(), data.data() + at, data.data() + at + run);
        at += run;
    }
    out.push_back(static_cast<uint8_t>(0xFC | (data.size() - at)));
    out.insert(out.end(), data.data() + at, data.data() + data.size());
    return out;
}

BuilderSegment filled_segment(size_t n, uint8_t value)
{
    BuilderSegment segment;
    segment.audio.assign(n, value);
    return segment;
}

// Copies the record's raw bytes, any padding included, in host byte order.
template <typename Record>
static void append(std::vector<uint8_t>& image, const Record& record)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&record);
    image.insert(image.end(), p, p + sizeof record);
}

namespace {
// One chunk of one sub-file. owner keys built.packets, record is written to the chunk table, and
// stored is the bytes written for each copy (compressed or plain).
struct PlannedChunk {
    std::string owner;
    Chunk record;
    std::vector<uint8_t> stored;
    bool shared;  // its copies name one stored copy
};
}  // namespace

BuiltStream build_stream(const BuilderStream& stream)
{
    BuiltStream built;
    std::vector<uint8_t>& image = built.image;
    // Reserves zeroed room for the header, which is only written at the end, once every table
    // offset is known.
    image.resize(sizeof(StreamHeader));

    std::vector<Segment> segments;
    std::vector<Branch> branches;
    std::vector<Alternative> alternatives;
    for (const BuilderSegment& s : stream.segments) {
        Segment record = {};
        // Audio goes into the image right after the header, so the segment records hold absolute
        // file offsets. Branches and alternatives are indices into shared tables filled in segment
        // order.
        record.audio_start = static_cast<uint32_t>(image.size());
        image.insert(image.end(), s.audio.begin(), s.audio.end());
        record.audio_end = static_cast<uint32_t>(image.size());
        record.first_branch = static_cast<uint32_t>(branches.size());
        record.branches = static_cast<uint32_t>(s.branches.size());
        for (const auto& b : s.branches)
            branches.push_back(Branch{b.first, b.second});
        record.first_alternative = static_cast<uint32_t>(alternatives.size());
        record.alternatives = static_cast<uint32_t>(s.alternatives.size());
        for (const auto& a : s.alternatives)
            alternatives.push_back(Alternative{a.first, a.second});
        segments.push_back(record);
    }

    // Sub-files in hash order, as the directory wants them.
    std::vector<const BuilderSubFile*> order;
    for (const BuilderSubFile& f : stream.subfiles)
        order.push_back(&f);
    std::sort(order.begin(), order.end(), [](const BuilderSubFile* a, const BuilderSubFile* b) {
        return name_hash(a->name.c_str()) < name_hash(b->name.c_str());
    });
    std::vector<DirEntry> directory;
    std::vector<PlannedChunk> chunks;
    uint32_t buffer_size = 0;
    uint32_t most_copies = 0;
    for (const BuilderSubFile* f : order) {
        DirEntry entry = {name_hash(f->name.c_str()), static_cast<uint32_t>(f->data.size()), 0,
                          static_cast<uint32_t>(chunks.size())};
        // With no chunk_size the whole sub-file is one chunk. The max(1, ...) keeps the step
        // nonzero, and an empty sub-file still gets no chunks because the loop never runs. Size 10
        // with chunk_size 4 gives [0,4), [4,8), [8,10).
        uint32_t step = f->chunk_size ? f->chunk_size : std::max<uint32_t>(1, entry.size);
        for (uint32_t start = 0; start < entry.size; start += step) {
            uint32_t end = std::min(entry.size, start + step);
            std::vector<uint8_t> plain(f->data.begin() + start, f->data.begin() + end);
            PlannedChunk c = {f->name, Chunk{}, f->compress ? literal_chunk(plain) : plain, f->copies_share_bytes};
            int32_t stored = static_cast<int32_t>(c.stored.size());
            // A negative stored size marks a compressed chunk. The packet count is the sub-file's
            // copies, and first_packet is filled in once the packet table is laid out.
            c.record = Chunk{f->compress ? -stored : stored, start, end, f->copies, 0};
            // The file buffer must hold both a chunk's plain bytes and its stored form, so it
            // takes the larger of the two over all chunks.
            buffer_size = std::max({buffer_size, end - start, static_cast<uint32_t>(stored)});
            chunks.push_back(c);
            entry.chunks++;
        }
        most_copies = std::max(most_copies, f->copies);
        directory.push_back(entry);
        // Makes the name's entry, so a sub-file with no chunks still appears with an empty list.
        built.packets[f->name];
    }

    // Copy k of every chunk is written before copy k+1 of any, so each chunk's offsets ascend. A
    // shared chunk writes copy 0 only, and its later copies repeat offsets[i][0], which exists
    // because copy 0 always takes the writing branch. A chunk with zero copies gets no offsets.
    std::vector<std::vector<uint32_t>> offsets(chunks.size());
    for (uint32_t copy = 0; copy < most_copies; copy++)
        for (size_t i = 0; i < chunks.size(); i++)
            if (copy > 0 && copy < chunks[i].record.packets && chunks[i].shared) {
                offsets[i].push_back(offsets[i][0]);
            } else if (copy < chunks[i].record.packets) {
                offsets[i].push_back(static_cast<uint32_t>(image.size()));
                image.insert(image.end(), chunks[i].stored.begin(), chunks[i].stored.end());
            }
    std::vector<PacketOffset> packets;
    for (size_t i = 0; i < chunks.size(); i++) {
        // Each chunk's offsets occupy a contiguous run of the packet table starting at
        // first_packet.
        chunks[i].record.first_packet = static_cast<uint32_t>(packets.size());
        packets.insert(packets.end(), offsets[i].begin(), offsets[i].end());
        built.packets[chunks[i].owner].push_back(offsets[i]);
    }

    StreamHeader h = {};
    memcpy(h.id, "STRM", 4);
    h.version = STREAM_VERSION;
    h.channels = stream.channels;
    h.bits = stream.bits;
    h.rate = stream.rate;
    h.stream_buffer_size = stream.stream_buffer_size;
    h.file_buffer_size = buffer_size;
    // Every table follows the chunk copies, in the order segments, alternatives, branches,
    // directory, chunks, packets. Each offset is the image size just before that table.
    h.segment_offset = static_cast<uint32_t>(image.size());
    h.segment_count = static_cast<uint32_t>(segments.size());
    for (const Segment& s : segments)
        append(image, s);
    h.alternative_offset = static_cast<uint32_t>(image.size());
    h.alternative_count = static_cast<uint32_t>(alternatives.size());
    for (const Alternative& a : alternatives)
        append(image, a);
    h.branch_offset = static_cast<uint32_t>(image.size());
    h.branch_count = static_cast<uint32_t>(branches.size());
    for (const Branch& b : branches)
        append(image, b);
    h.directory_offset = static_cast<uint32_t>(image.size());
    h.directory_count = static_cast<uint32_t>(directory.size());
    for (const DirEntry& e : directory)
        append(image, e);
    h.chunk_offset = static_cast<uint32_t>(image.size());
    h.chunk_count = static_cast<uint32_t>(chunks.size());
    for (const PlannedChunk& c : chunks)
        append(image, c.record);
    h.packet_offset = static_cast<uint32_t>(image.size());
    h.packet_count = static_cast<uint32_t>(packets.size());
    for (PacketOffset p : packets)
        append(image, p);
    // Overwrites the reserved zeros at the front with the finished header.
    memcpy(image.data(), &h, sizeof h);
    return built;
}

// Empty when the file cannot be written or drive_from_host cannot give the host path a DOS path
// within 1024 bytes.
std::string put_stream(const std::string& dir, const char* name, const std::vector<uint8_t>& image)
{
    std::string host = dir + "/" + name;
    if (!write_file(host, image.data(), image.size()))
        return std::string();
    char dos[1024];
    return drive_from_host(host.c_str(), dos, sizeof dos) ? std::string(dos) : std::string();
}
