// stream_file.cpp -- loading a stream file: identity, checks against itself, tables, file_buffers
#include "Streamer/stream_file.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "debug/report.h"
#include "dsp/dsp.h"

// Reports name the engine's source as the report convention fixes it, with the line numbers of
// its messages written out: they are part of each message's text, not lines of this file.
static const char* const SOURCE = "Streamer/streamer";

// Every refusal of a damaged file is reported from here, between the version check and the
// first table.
static constexpr int LINE_DAMAGED = 152;

StreamFile stream_file;
StreamReadFailures stream_read_failures;

void stream_file_read_failed(uint32_t offset)
{
    // The offset first, so that whoever sees the count grow finds it.
    int64_t none = -1;
    stream_read_failures.first.compare_exchange_strong(none, offset);
    stream_read_failures.count++;
}

// ---- Tables ----

struct TableSpec {
    const char* name;
    uint32_t offset;
    uint32_t count;
    uint32_t record_size;
    int alloc_line;  // fatal report line when its allocation fails
};

enum { TABLE_SEGMENT, TABLE_ALTERNATIVE, TABLE_BRANCH, TABLE_DIRECTORY, TABLE_CHUNK, TABLE_PACKET, TABLE_COUNT };

static void table_specs(const StreamHeader& h, TableSpec specs[TABLE_COUNT])
{
    specs[TABLE_SEGMENT] = {"Segment", h.segment_offset, h.segment_count, sizeof(Segment), 157};
    specs[TABLE_ALTERNATIVE] = {"Alternative", h.alternative_offset, h.alternative_count, sizeof(Alternative), 168};
    specs[TABLE_BRANCH] = {"Branch", h.branch_offset, h.branch_count, sizeof(Branch), 177};
    specs[TABLE_DIRECTORY] = {"DirEntry", h.directory_offset, h.directory_count, sizeof(DirEntry), 186};
    specs[TABLE_CHUNK] = {"Chunk", h.chunk_offset, h.chunk_count, sizeof(Chunk), 195};
    specs[TABLE_PACKET] = {"packet offset", h.packet_offset, h.packet_count, sizeof(PacketOffset), 204};
}

// Sizes are summed in 64 bits: no count, offset or record size can wrap them.
static bool inside_file(uint64_t offset, uint64_t size)
{
    return offset + size <= stream_file.length;
}

static bool damaged(const char* format, ...) __attribute__((format(printf, 1, 2)));

static bool damaged(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    report_warning(SOURCE, LINE_DAMAGED, "Damaged stream file: %s", text);
    return false;
}

// ---- Checks of the header, before any size from it is allocated ----

static bool check_header(size_t header_read)
{
    const StreamHeader& h = *stream_file.header;
    if (header_read != sizeof(StreamHeader))
        return damaged("the header is cut short (%zu of %zu bytes)", header_read, sizeof(StreamHeader));

    TableSpec specs[TABLE_COUNT];
    table_specs(h, specs);
    for (const TableSpec& t : specs)
        if (t.count != 0 && !inside_file(t.offset, uint64_t(t.count) * t.record_size))
            return damaged("the %s table (%u records at %u) lies outside the file of %u bytes", t.name, t.count,
                           t.offset, stream_file.length);

    if (h.file_buffer_size > FILE_BUFFER_LIMIT)
        return damaged("file_buffer_size %u exceeds %u", h.file_buffer_size, FILE_BUFFER_LIMIT);

    // The thread divides by the byte rate and the DSP allocates the ring.
    if (h.segment_count != 0) {
        if (h.bits < 8 || h.channels == 0 || h.rate == 0)
            return damaged("audio of %u channels, %u bits, %u Hz has no byte rate", h.channels, h.bits, h.rate);
        if (h.stream_buffer_size == 0 || h.stream_buffer_size > STREAM_BUFFER_LIMIT)
            return damaged("stream_buffer_size %u is not within 1..%u", h.stream_buffer_size, STREAM_BUFFER_LIMIT);
    }
    return true;
}

// ---- Checks of the tables' contents ----

static bool check_segments()
{
    const StreamHeader& h = *stream_file.header;
    for (uint32_t i = 0; i < h.segment_count; i++) {
        const Segment& s = stream_file.segments[i];
        if (s.audio_start > s.audio_end || !inside_file(s.audio_start, s.audio_end - s.audio_start))
            return damaged("segment %u audio %u..%u lies outside the file", i, s.audio_start, s.audio_end);
        if (uint64_t(s.first_branch) + s.branches > h.branch_count)
            return damaged("segment %u branches %u+%u lie outside the Branch table", i, s.first_branch, s.branches);
        if (uint64_t(s.first_alternative) + s.alternatives > h.alternative_count)
            return damaged("segment %u alternatives %u+%u lie outside the Alternative table", i, s.first_alternative,
                           s.alternatives);
    }
    for (uint32_t i = 0; i < h.branch_count; i++)
        if (target_of(stream_file.branches[i]) >= h.segment_count)
            return damaged("branch %u targets segment %u of %u", i, target_of(stream_file.branches[i]),
                           h.segment_count);
    for (uint32_t i = 0; i < h.alternative_count; i++)
        if (target_of(stream_file.alternatives[i]) >= h.segment_count)
            return damaged("alternative %u targets segment %u of %u", i, target_of(stream_file.alternatives[i]),
                           h.segment_count);
    return true;
}

// breaks[c]: how many of the links 0..c-1 between neighbouring records break a rule (a chunk
// whose start is not its predecessor's end; a packet offset below its predecessor). A range
// f..f+n-1 is then whole exactly when breaks[f+n-1] == breaks[f], in constant time however
// many ranges share records.
static void count_breaks(uint32_t* breaks, uint32_t count, bool (*broken)(uint32_t index))
{
    breaks[0] = 0;
    for (uint32_t c = 1; c < count; c++)
        breaks[c] = breaks[c - 1] + (broken(c) ? 1 : 0);
}

static bool chunk_link_broken(uint32_t c)
{
    return stream_file.chunks[c].start != stream_file.chunks[c - 1].end;
}

static bool packet_link_broken(uint32_t p)
{
    return stream_file.packets[p] < stream_file.packets[p - 1];
}

static bool check_chunks(const uint32_t* packet_breaks)
{
    const StreamHeader& h = *stream_file.header;
    for (uint32_t i = 0; i < h.chunk_count; i++) {
        const Chunk& c = stream_file.chunks[i];
        uint32_t stored = chunk_stored_length(c);
        if (c.start >= c.end)
            return damaged("chunk %u range %u..%u is empty", i, c.start, c.end);
        if (c.end - c.start > h.file_buffer_size || stored > h.file_buffer_size)
            return damaged("chunk %u (%u bytes, %u stored) exceeds file_buffer_size %u", i, c.end - c.start, stored,
                           h.file_buffer_size);
        if (!chunk_is_compressed(c) && stored != c.end - c.start)
            return damaged("plain chunk %u stores %u bytes for %u", i, stored, c.end - c.start);
        if (c.packets == 0)
            return damaged("chunk %u has no stored copy", i);
        if (uint64_t(c.first_packet) + c.packets > h.packet_count)
            return damaged("chunk %u copies %u+%u lie outside the packet offset table", i, c.first_packet, c.packets);
        uint32_t last = c.first_packet + c.packets - 1;
        if (packet_breaks[last] != packet_breaks[c.first_packet])
            return damaged("chunk %u copies are not in ascending order", i);
        // Ascending, so the last copy is the one that reaches furthest.
        if (!inside_file(stream_file.packets[last], stored))
            return damaged("chunk %u copy at %u lies outside the file", i, stream_file.packets[last]);
    }
    return true;
}

static bool check_directory(const uint32_t* chunk_breaks)
{
    const StreamHeader& h = *stream_file.header;
    for (uint32_t i = 0; i < h.directory_count; i++) {
        const DirEntry& e = stream_file.directory[i];
        // The directory is searched by binary search on the hash alone.
        if (i > 0 && e.hash <= stream_file.directory[i - 1].hash)
            return damaged("directory entry %u (hash %08X) is out of order or repeated", i, e.hash);
        if (uint64_t(e.first_chunk) + e.chunks > h.chunk_count)
            return damaged("sub-file %08X chunks %u+%u lie outside the Chunk table", e.hash, e.first_chunk, e.chunks);
        if (e.chunks == 0) {
            if (e.size != 0)
                return damaged("sub-file %08X of %u bytes has no chunks", e.hash, e.size);
            continue;
        }
        uint32_t last = e.first_chunk + e.chunks - 1;
        if (stream_file.chunks[e.first_chunk].start != 0 || stream_file.chunks[last].end != e.size ||
            chunk_breaks[last] != chunk_breaks[e.first_chunk])
            return damaged("sub-file %08X chunks do not cover its %u bytes", e.hash, e.size);
    }
    return true;
}

static uint32_t* alloc_breaks(uint32_t count, int line)
{
    if (count == 0)
        return nullptr;
    uint32_t* breaks = static_cast<uint32_t*>(dsp_alloc(size_t(count) * sizeof(uint32_t)));
    if (!breaks)
        report_fatal(SOURCE, line, "Streamer failed to allocate.");
    return breaks;
}

static bool check_tables()
{
    const StreamHeader& h = *stream_file.header;
    if (!check_segments())
        return false;
    uint32_t* chunk_breaks = alloc_breaks(h.chunk_count, 195);
    uint32_t* packet_breaks = alloc_breaks(h.packet_count, 204);
    if (chunk_breaks)
        count_breaks(chunk_breaks, h.chunk_count, chunk_link_broken);
    if (packet_breaks)
        count_breaks(packet_breaks, h.packet_count, packet_link_broken);
    bool whole = check_chunks(packet_breaks) && check_directory(chunk_breaks);
    if (chunk_breaks)
        dsp_free(chunk_breaks);
    if (packet_breaks)
        dsp_free(packet_breaks);
    return whole;
}

// ---- Loading ----

// A table that cannot be read whole reads as zeros and clears *whole; the file is then refused.
// The tables lie inside the file, so only a failing device leaves one short: the first such read
// is counted.
static void* load_table(const TableSpec& t, bool* whole)
{
    if (t.count == 0)
        return nullptr;
    size_t size = size_t(t.count) * t.record_size;
    void* array = dsp_alloc(size);
    if (!array)
        report_fatal(SOURCE, t.alloc_line, "Streamer failed to allocate.");
    size_t got =
        file_seek(stream_file.file, static_cast<int32_t>(t.offset)) == 0 ? file_read(stream_file.file, array, size) : 0;
    if (got != size) {
        memset(array, 0, size);
        if (*whole)
            stream_file_read_failed(t.offset + static_cast<uint32_t>(got));
        *whole = false;
    }
    return array;
}

static void release(void* block)
{
    if (block)
        dsp_free(block);
}

void release_stream_tables()
{
    release(stream_file.header);
    release(stream_file.segments);
    release(stream_file.alternatives);
    release(stream_file.branches);
    release(stream_file.directory);
    release(stream_file.chunks);
    release(stream_file.packets);
    release(stream_file.file_buffer[0]);
    release(stream_file.file_buffer[1]);
    stream_file.header = nullptr;
    stream_file.segments = nullptr;
    stream_file.alternatives = nullptr;
    stream_file.branches = nullptr;
    stream_file.directory = nullptr;
    stream_file.chunks = nullptr;
    stream_file.packets = nullptr;
    stream_file.file_buffer[0] = nullptr;
    stream_file.file_buffer[1] = nullptr;
}

void close_stream_file()
{
    if (stream_file.file)
        file_close(stream_file.file);
    stream_file.file = nullptr;
    stream_file.length = 0;
}

// A refused file leaves nothing behind: the file closed first, then the memory.
static int refuse()
{
    close_stream_file();
    release_stream_tables();
    return -1;
}

int load_stream_tables(const char* path)
{
    stream_read_failures.first = -1;
    snprintf(stream_file.path, sizeof stream_file.path, "%s", path);
    stream_file.file = file_open(path, FILE_READ);
    if (!stream_file.file) {
        report_warning(SOURCE, 142, "Failed to open stream file.");
        return -1;
    }
    stream_file.header = static_cast<StreamHeader*>(dsp_alloc(sizeof(StreamHeader)));
    if (!stream_file.header)
        report_fatal(SOURCE, 146, "Streamer failed to allocate.");
    StreamHeader& h = *stream_file.header;
    // Bytes a short file does not supply read as zero, so the id and version checks see no garbage.
    memset(&h, 0, sizeof h);
    size_t header_read = file_read(stream_file.file, &h, sizeof h);
    // A header cut short in a file long enough to hold it is a read that failed, not a small file:
    // refused as damaged, whatever the bytes it did deliver say.
    if (header_read != sizeof h) {
        int32_t length = file_size(stream_file.file);
        if (length < 0 || uint32_t(length) >= sizeof h) {
            stream_file_read_failed(static_cast<uint32_t>(header_read));
            damaged("the header cannot be read (%zu of %zu bytes)", header_read, sizeof h);
            return refuse();
        }
    }

    if (memcmp(h.id, "STRM", 4) != 0) {
        report_warning(SOURCE, 150, "Invalid stream ID");
        return refuse();
    }
    if (h.version != STREAM_VERSION) {
        report_warning(SOURCE, 151, "Invalid stream version");
        return refuse();
    }

    int32_t length = file_size(stream_file.file);
    if (length < 0) {
        damaged("its length cannot be taken or exceeds 2 GiB");
        return refuse();
    }
    stream_file.length = static_cast<uint32_t>(length);
    if (!check_header(header_read))
        return refuse();

    TableSpec specs[TABLE_COUNT];
    table_specs(h, specs);
    bool whole = true;
    stream_file.segments = static_cast<Segment*>(load_table(specs[TABLE_SEGMENT], &whole));
    stream_file.alternatives = static_cast<Alternative*>(load_table(specs[TABLE_ALTERNATIVE], &whole));
    stream_file.branches = static_cast<Branch*>(load_table(specs[TABLE_BRANCH], &whole));
    stream_file.directory = static_cast<DirEntry*>(load_table(specs[TABLE_DIRECTORY], &whole));
    stream_file.chunks = static_cast<Chunk*>(load_table(specs[TABLE_CHUNK], &whole));
    stream_file.packets = static_cast<PacketOffset*>(load_table(specs[TABLE_PACKET], &whole));
    if (!whole) {
        damaged("its tables cannot be read");
        return refuse();
    }
    if (!check_tables())
        return refuse();
    return 0;
}

void alloc_file_buffers()
{
    // Allocated also when the size is 0, so that every open file has both.
    uint32_t size = stream_file.header->file_buffer_size;
    stream_file.file_buffer[0] = static_cast<uint8_t*>(dsp_alloc(size));
    if (!stream_file.file_buffer[0])
        report_fatal(SOURCE, 238, "Failed to allocate file_buffer!");
    stream_file.file_buffer[1] = static_cast<uint8_t*>(dsp_alloc(size));
    if (!stream_file.file_buffer[1])
        report_fatal(SOURCE, 240, "Failed to allocate file_buffer!");
}

int load_stream_file(const char* path)
{
    if (load_stream_tables(path) != 0)
        return -1;
    alloc_file_buffers();
    return 0;
}

void unload_stream_file()
{
    release_stream_tables();
    close_stream_file();
}
