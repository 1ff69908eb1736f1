// fuzz_load.cpp -- arbitrary bytes as a stream file through the loader alone: it refuses the
// file, or every count, range, offset and index of the loaded tables keeps what the loader
// promises (checked here plainly, record by record)

#include "Streamer/stream_file.h"
#include "fuzz/fuzz_support.h"

// Reports the broken promise through fuzz_fail, which aborts. The number is a table's place in the
// list below, a record's index, a packet index, or, for file_buffer_size, the offending value
// itself.
static void broken(const char* what, uint32_t index)
{
    fuzz_fail("fuzz_load: a loaded file breaks a promise: %s %u", what, index);
}

// True when the span from offset of size bytes ends within length. The sum is 64-bit, so a 32-bit
// offset plus a large table size cannot wrap. Offset 100, size 24, length 124 passes; length 123
// fails.
static bool inside(uint64_t offset, uint64_t size, uint64_t length)
{
    return offset + size <= length;
}

static void check_loaded()
{
    // The header is read without a check, so this runs only after load_stream_tables returned 0.
    const StreamHeader& h = *stream_file.header;
    const uint64_t length = stream_file.length;
    // One row per table, in the order segments, alternatives, branches, directory, chunks,
    // packets; that order gives the number broken reports for a table.
    const struct {
        uint32_t offset, count, size;
        const void* array;
    } tables[] = {{h.segment_offset, h.segment_count, sizeof(Segment), stream_file.segments},
                  {h.alternative_offset, h.alternative_count, sizeof(Alternative), stream_file.alternatives},
                  {h.branch_offset, h.branch_count, sizeof(Branch), stream_file.branches},
                  {h.directory_offset, h.directory_count, sizeof(DirEntry), stream_file.directory},
                  {h.chunk_offset, h.chunk_count, sizeof(Chunk), stream_file.chunks},
                  {h.packet_offset, h.packet_count, sizeof(PacketOffset), stream_file.packets}};
    for (uint32_t t = 0; t < 6; t++) {
        // A table has an array exactly when its count is nonzero.
        if ((tables[t].count != 0) != (tables[t].array != nullptr))
            broken("table allocated against its count", t);
        if (tables[t].count != 0 && !inside(tables[t].offset, uint64_t(tables[t].count) * tables[t].size, length))
            broken("table outside the file", t);
    }
    if (h.file_buffer_size > FILE_BUFFER_LIMIT)
        broken("file_buffer_size", h.file_buffer_size);
    // The audio format is checked only when there are segments to play.
    if (h.segment_count != 0 && (h.bits < 8 || h.channels == 0 || h.rate == 0 || h.stream_buffer_size == 0 ||
                                 h.stream_buffer_size > STREAM_BUFFER_LIMIT))
        broken("audio format", 0);

    for (uint32_t i = 0; i < h.segment_count; i++) {
        const Segment& s = stream_file.segments[i];
        if (s.audio_start > s.audio_end || s.audio_end > length)
            broken("segment audio", i);
        // The sums are widened to 64 bits, so a first index near 2^32 cannot wrap back into range.
        if (uint64_t(s.first_branch) + s.branches > h.branch_count ||
            uint64_t(s.first_alternative) + s.alternatives > h.alternative_count)
            broken("segment rules", i);
    }
    for (uint32_t i = 0; i < h.branch_count; i++)
        if (target_of(stream_file.branches[i]) >= h.segment_count)
            broken("branch target", i);
    for (uint32_t i = 0; i < h.alternative_count; i++)
        if (target_of(stream_file.alternatives[i]) >= h.segment_count)
            broken("alternative target", i);

    for (uint32_t i = 0; i < h.chunk_count; i++) {
        const Chunk& c = stream_file.chunks[i];
        uint32_t stored = chunk_stored_length(c);
        // start >= end is refused, so no chunk is empty. Both the unpacked span and the stored
        // bytes must fit one file buffer.
        if (c.start >= c.end || c.end - c.start > h.file_buffer_size || stored > h.file_buffer_size)
            broken("chunk size", i);
        if (!chunk_is_compressed(c) && stored != c.end - c.start)
            broken("plain chunk length", i);
        // Each chunk needs at least one packet, and all its packets must lie inside the packet
        // table.
        if (c.packets == 0 || uint64_t(c.first_packet) + c.packets > h.packet_count)
            broken("chunk copies", i);
        // Every copy, not only the last: a reader may take any of them.
        for (uint32_t p = c.first_packet; p < c.first_packet + c.packets; p++)
            if (!inside(stream_file.packets[p], stored, length))
                broken("chunk copy outside the file", p);
    }

    for (uint32_t i = 0; i < h.directory_count; i++) {
        const DirEntry& e = stream_file.directory[i];
        if (i > 0 && e.hash <= stream_file.directory[i - 1].hash)
            broken("directory order", i);
        if (uint64_t(e.first_chunk) + e.chunks > h.chunk_count)
            broken("sub-file chunks", i);
        // The chunks follow each other without gap or overlap from 0 to the size.
        uint64_t covered = 0;
        for (uint32_t c = e.first_chunk; c < e.first_chunk + e.chunks; c++) {
            // Chunks [0,100) then [100,250) of a 250-byte sub-file pass; a second chunk starting
            // at 120 fails here.
            if (stream_file.chunks[c].start != covered)
                broken("sub-file chunk gap", i);
            covered = stream_file.chunks[c].end;
        }
        // A sub-file with no chunks passes only when its size is 0.
        if (covered != e.size)
            broken("sub-file size", i);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const FuzzFile file = fuzz_file("load.str");
    if (!fuzz_write(file, data, size))
        return 0;
    // The tables alone: the file_buffers hold nothing until a sub-file is read.
    if (load_stream_tables(file.dos.c_str()) != 0)
        return 0;
    // Runs before unload_stream_file, since it reads the loaded tables.
    check_loaded();
    unload_stream_file();
    return 0;
}
