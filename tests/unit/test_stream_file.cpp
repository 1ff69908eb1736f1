// test_stream_file.cpp -- name_hash, the loader's reports, what it allocates, and damaged files
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Streamer/stream_file.h"
#include "Streamer/stream_format.h"
#include "dsp/dsp.h"
#include "platform/drive.h"
#include "platform/fault.h"
#include "support/support.h"

// ---- Allocation and descriptor accounting ----

static std::map<void*, size_t> live_blocks;

// Every block is recorded with its requested size, so a request for 0 bytes is stored as 0 even
// though malloc gets 1. That keeps the pointer distinct and non-null, which the bare-header case
// relies on when it expects sizes {104, 0, 0} and non-null file_buffers.
static void* counting_alloc(size_t size)
{
    void* block = malloc(size ? size : 1);
    live_blocks[block] = size;
    return block;
}

static void counting_free(void* block)
{
    // erase returns 1 only for a block this hook handed out and that is still live, so a double
    // free or a pointer from elsewhere fails here.
    EXPECT_EQ(live_blocks.erase(block), 1u) << "freed a block the hook never gave";
    free(block);
}

// Collects the sizes of the blocks still live into a multiset, so tests can compare what the
// loader holds without depending on the order of its allocations.
static std::multiset<size_t> live_sizes()
{
    std::multiset<size_t> sizes;
    for (auto& block : live_blocks)
        sizes.insert(block.second);
    return sizes;
}

// SetUp routes the loader's allocations through the counting hooks and takes a baseline count of
// open handles. expect_nothing_left checks against both, and TearDown undoes everything so one
// test's leftovers cannot reach the next.
class StreamFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The hooks are passed as integers through dsp_set_param, so the function pointers are
        // cast to uintptr_t here and malloc and free are cast back the same way in TearDown.
        dsp_set_param(DSP_PARAM_ALLOC, reinterpret_cast<uintptr_t>(&counting_alloc));
        dsp_set_param(DSP_PARAM_FREE, reinterpret_cast<uintptr_t>(&counting_free));
        dir = make_temp_dir("stream-file");
        // Baseline of open handles taken before any load, so a stream file left open shows as a
        // difference in expect_nothing_left.
        descriptors = open_handles();
    }
    void TearDown() override
    {
        // Unloading runs while counting_free is still installed, so blocks a failed test left
        // loaded are erased from live_blocks through the hook rather than freed past it.
        unload_stream_file();
        dsp_set_param(DSP_PARAM_ALLOC, reinterpret_cast<uintptr_t>(&malloc));
        dsp_set_param(DSP_PARAM_FREE, reinterpret_cast<uintptr_t>(&free));
        // Anything still recorded is dropped so the next test starts from an empty map.
        live_blocks.clear();
    }

    // Writes the image and returns its DOS path.
    std::string put(const std::vector<uint8_t>& image, const char* name = "t.str")
    {
        // The image goes to a host file in the test's temporary directory, and the loader is given
        // the DOS path drive_from_host maps it to.
        std::string host = dir + "/" + name;
        EXPECT_TRUE(write_file(host, image.data(), image.size()));
        char dos[1024];
        EXPECT_TRUE(drive_from_host(host.c_str(), dos, sizeof dos));
        return dos;
    }

    // Loads and returns the result and what the loader printed.
    int load(const std::string& dos_path, std::string* printed)
    {
        // capture_debug_output takes a plain function and a void pointer, so the path going in and
        // the result coming out travel together in this struct; the lambda below has no captures,
        // which lets it convert to that function pointer.
        struct Call {
            const char* path;
            int result;
        } call{dos_path.c_str(), 0};
        *printed = capture_debug_output(
            [](void* c) {
                Call* call = static_cast<Call*>(c);
                call->result = load_stream_file(call->path);
            },
            &call);
        return call.result;
    }

    // After a load that failed or was unloaded, no block may remain, both stream_file pointers
    // must be null, and the handle count must be back at its baseline.
    void expect_nothing_left() const
    {
        EXPECT_TRUE(live_blocks.empty()) << live_blocks.size() << " blocks still allocated";
        EXPECT_EQ(stream_file.file, nullptr);
        EXPECT_EQ(stream_file.header, nullptr);
        EXPECT_EQ(open_handles(), descriptors);
    }

    std::string dir;
    int descriptors = 0;
};

// ---- A small valid stream file, laid out as the test describes it ----

struct SubFileSpec {
    const char* name;
    // The outer vector holds one entry per chunk; a sub-file's chunks follow one another in
    // expanded order.
    std::vector<std::vector<uint8_t>> plain;   // expanded bytes of each chunk
    std::vector<std::vector<uint8_t>> stored;  // stored bytes (compressed when different)
};

struct FixtureShape {
    // With audio false the fixture has no segments, alternatives or branches, and their tables get
    // a count of 0.
    bool audio = true;
    uint32_t file_buffer_size = 16;
};

// Layout: header, the six tables, segment 0 audio, segment 1 audio, then two copies of every
// chunk, the first set behind segment 0's audio in the file order below, the second at the end.
static std::vector<uint8_t> make_fixture(const FixtureShape& shape = FixtureShape())
{
    std::vector<Segment> segments;
    std::vector<Alternative> alternatives;
    std::vector<Branch> branches;
    std::vector<std::vector<uint8_t>> audio;
    // Two segments with 8 and 12 bytes of audio; branch 1 is the BRANCH_END marker, and each
    // branch and alternative targets segment 0 or 1, the only valid targets.
    if (shape.audio) {
        audio = {std::vector<uint8_t>(8, 0x11), std::vector<uint8_t>(12, 0x22)};
        segments = {Segment{0, 0, 2, 0, 2, 0}, Segment{0, 0, 0, 2, 0, 0}};
        branches = {Branch{5, 1}, Branch{BRANCH_END, 0}};
        alternatives = {Alternative{10, 0}, Alternative{40, 1}};
    }
    // "b" before "abc": the directory must come out sorted by hash, not by name.
    std::vector<SubFileSpec> subs = {
        {"abc", {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10}}, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10}}},
        {"b", {{'x', 'y', 'z'}}, {{0xFF, 'x', 'y', 'z'}}},
    };
    // After the sort, "b" comes first, so its single chunk is chunk 0 and the chunks of "abc" are
    // chunks 1 and 2. The damage reports "chunk 0 has no stored copy" and "chunk 2 range 6..6"
    // depend on that.
    std::sort(subs.begin(), subs.end(),
              [](const SubFileSpec& a, const SubFileSpec& b) { return name_hash(a.name) < name_hash(b.name); });

    std::vector<DirEntry> directory;
    std::vector<Chunk> chunks;
    std::vector<const std::vector<uint8_t>*> stored;
    for (const SubFileSpec& s : subs) {
        // The size starts at 0 and grows by each chunk's expanded length. first_chunk is the
        // number of chunks already emitted, so "b" gets chunk 0 and "abc" gets chunk 1.
        DirEntry e{name_hash(s.name), 0, uint32_t(s.plain.size()), uint32_t(chunks.size())};
        for (size_t c = 0; c < s.plain.size(); c++) {
            int32_t size = int32_t(s.stored[c].size());
            // A chunk whose stored bytes differ from its plain bytes is marked compressed by a
            // negative stored size: "b" stores 4 bytes for 3 plain ones, giving -4.
            bool compressed = s.stored[c] != s.plain[c];
            // Each chunk covers start..end in its sub-file's expanded bytes and has 2 stored
            // copies starting at packet 2c. For example "abc" gives chunk 1 = {6, 0, 6, 2, 2} and
            // chunk 2 = {4, 6, 10, 2, 4}.
            chunks.push_back(Chunk{compressed ? -size : size, e.size, e.size + uint32_t(s.plain[c].size()), 2,
                                   uint32_t(2 * chunks.size())});
            e.size += uint32_t(s.plain[c].size());
            stored.push_back(&s.stored[c]);
        }
        directory.push_back(e);
    }

    StreamHeader h{};
    memcpy(h.id, "STRM", 4);
    h.version = 1;
    h.channels = 2;
    h.bits = 16;
    h.rate = 22050;
    h.stream_buffer_size = 64;
    h.file_buffer_size = shape.file_buffer_size;
    // at walks the file offset past each table in turn. With audio, the segments sit at 104,
    // alternatives at 152, branches at 162, the directory at 172, chunks at 204, packets at 264,
    // and data starts at 288.
    uint32_t at = sizeof h;
    auto place = [&at](uint32_t* offset, uint32_t* count, size_t n, size_t record) {
        *offset = n ? at : 0xFFFFFFFFu;  // an empty table's offset is never looked at
        *count = uint32_t(n);
        at += uint32_t(n * record);
    };
    place(&h.segment_offset, &h.segment_count, segments.size(), sizeof(Segment));
    place(&h.alternative_offset, &h.alternative_count, alternatives.size(), sizeof(Alternative));
    place(&h.branch_offset, &h.branch_count, branches.size(), sizeof(Branch));
    place(&h.directory_offset, &h.directory_count, directory.size(), sizeof(DirEntry));
    place(&h.chunk_offset, &h.chunk_count, chunks.size(), sizeof(Chunk));
    place(&h.packet_offset, &h.packet_count, 2 * chunks.size(), sizeof(PacketOffset));

    std::vector<uint8_t> data;
    for (size_t i = 0; i < audio.size(); i++) {
        // Audio offsets are absolute in the file. Segment 0 spans 288..296 and segment 1 spans
        // 296..308.
        segments[i].audio_start = at + uint32_t(data.size());
        data.insert(data.end(), audio[i].begin(), audio[i].end());
        segments[i].audio_end = at + uint32_t(data.size());
    }
    std::vector<PacketOffset> packets(2 * chunks.size());
    // The first pass lays down one copy of every chunk and the second pass another, so each
    // chunk's two packet offsets ascend. For example chunk 0 has copies at 308 and 322, and the
    // image ends at 336.
    for (int copy = 0; copy < 2; copy++)
        for (size_t c = 0; c < chunks.size(); c++) {
            packets[2 * c + copy] = at + uint32_t(data.size());
            data.insert(data.end(), stored[c]->begin(), stored[c]->end());
        }

    // The header is copied byte for byte from memory, so the image uses the host's layout and byte
    // order for StreamHeader and every table record.
    std::vector<uint8_t> image(reinterpret_cast<uint8_t*>(&h), reinterpret_cast<uint8_t*>(&h) + sizeof h);
    auto append = [&image](const void* p, size_t n) {
        image.insert(image.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    };
    append(segments.data(), segments.size() * sizeof(Segment));
    append(alternatives.data(), alternatives.size() * sizeof(Alternative));
    append(branches.data(), branches.size() * sizeof(Branch));
    append(directory.data(), directory.size() * sizeof(DirEntry));
    append(chunks.data(), chunks.size() * sizeof(Chunk));
    append(packets.data(), packets.size() * sizeof(PacketOffset));
    append(data.data(), data.size());
    return image;
}

// Typed views into an image, for the damage cases.
static StreamHeader& header_of(std::vector<uint8_t>& image)
{
    // These views point into the vector's storage, so they become invalid once a damage case
    // resizes the image; the cases read the header before any resize.
    return *reinterpret_cast<StreamHeader*>(image.data());
}
template <typename Record>
static Record& record_of(std::vector<uint8_t>& image, uint32_t offset, uint32_t index)
{
    // Record i of a table lies at offset + i * sizeof(Record), with no alignment assumed beyond
    // what reinterpret_cast gives.
    return *reinterpret_cast<Record*>(image.data() + offset + index * sizeof(Record));
}
static Segment& segment(std::vector<uint8_t>& image, uint32_t i)
{
    return record_of<Segment>(image, header_of(image).segment_offset, i);
}
static Branch& branch(std::vector<uint8_t>& image, uint32_t i)
{
    return record_of<Branch>(image, header_of(image).branch_offset, i);
}
static Alternative& alternative(std::vector<uint8_t>& image, uint32_t i)
{
    return record_of<Alternative>(image, header_of(image).alternative_offset, i);
}
static DirEntry& entry(std::vector<uint8_t>& image, uint32_t i)
{
    return record_of<DirEntry>(image, header_of(image).directory_offset, i);
}
// The chunk of sub-file "abc" (two plain chunks) or "b" (one compressed chunk), by name.
static Chunk& chunk_of(std::vector<uint8_t>& image, const char* name, uint32_t i)
{
    // The name is found by comparing hashes in the directory, and i is counted from that entry's
    // first_chunk; a name that is not in the directory aborts.
    StreamHeader& h = header_of(image);
    for (uint32_t e = 0; e < h.directory_count; e++)
        if (entry(image, e).hash == name_hash(name))
            return record_of<Chunk>(image, h.chunk_offset, entry(image, e).first_chunk + i);
    abort();
}
// Packet offsets are 4 bytes at any alignment, so they are copied rather than referenced.
static PacketOffset get_packet(std::vector<uint8_t>& image, uint32_t i)
{
    PacketOffset offset;
    // Packet offset i lies 4 * i bytes into the packet table.
    memcpy(&offset, image.data() + header_of(image).packet_offset + 4 * i, 4);
    return offset;
}
static void set_packet(std::vector<uint8_t>& image, uint32_t i, PacketOffset offset)
{
    memcpy(image.data() + header_of(image).packet_offset + 4 * i, &offset, 4);
}

// ---- Tests ----

TEST(NameHash, WorkedValuesAndFolding)
{
    // Fixed values: the empty name hashes to 0, and case differences in "abc" give the same
    // 442391.
    EXPECT_EQ(name_hash(""), 0u);
    EXPECT_EQ(name_hash("a"), 16640u);
    EXPECT_EQ(name_hash("abc"), 442391u);
    EXPECT_EQ(name_hash("ABC"), 442391u);
    EXPECT_EQ(name_hash("aBc"), 442391u);
    // Only "a".."z" fold: bytes from 128 up count as they are.
    EXPECT_NE(name_hash("a\xe9"), name_hash("a\xc9"));
    EXPECT_NE(name_hash("\xe0"
                        "bc"),
              name_hash("\xc0"
                        "bc"));
    // '[' and '{' differ only in the bit that separates upper from lower case, yet they are
    // outside "a".."z", so they must not fold together.
    EXPECT_NE(name_hash("a["), name_hash("a{"));
}

TEST_F(StreamFileTest, ValidFileLoadsEveryTable)
{
    std::vector<uint8_t> image = make_fixture();
    std::string printed;
    ASSERT_EQ(load(put(image), &printed), 0) << printed;
    // A good file prints nothing at all.
    EXPECT_EQ(printed, "");
    const StreamHeader& h = *stream_file.header;
    EXPECT_EQ(h.segment_count, 2u);
    EXPECT_EQ(stream_file.segments[1].audio_end - stream_file.segments[1].audio_start, 12u);
    EXPECT_EQ(stream_file.branches[1].key, BRANCH_END);
    EXPECT_EQ(target_of(stream_file.alternatives[1]), 1u);
    EXPECT_LT(stream_file.directory[0].hash, stream_file.directory[1].hash);
    EXPECT_EQ(stream_file.chunks[h.chunk_count - 1].end, stream_file.directory[h.directory_count - 1].size);
    // The loader records the length of the whole file, 336 bytes for this image.
    EXPECT_EQ(stream_file.length, image.size());
    // Header, six tables, two file_buffers.
    std::multiset<size_t> expected = {104, 2 * 24, 2 * 5, 2 * 5, 2 * 16, 3 * 20, 6 * 4, 16, 16};
    EXPECT_EQ(live_sizes(), expected);

    unload_stream_file();
    expect_nothing_left();
}

TEST_F(StreamFileTest, EmptyTablesAreNotAllocatedAndBuffersAlwaysAre)
{
    FixtureShape shape;
    shape.audio = false;
    shape.file_buffer_size = 16;
    std::string printed;
    ASSERT_EQ(load(put(make_fixture(shape)), &printed), 0) << printed;
    EXPECT_EQ(stream_file.segments, nullptr);
    EXPECT_EQ(stream_file.alternatives, nullptr);
    EXPECT_EQ(stream_file.branches, nullptr);
    // Without audio, the three tables it drops are missing from the set, while the directory,
    // chunks, packets and both buffers stay.
    std::multiset<size_t> expected = {104, 2 * 16, 3 * 20, 6 * 4, 16, 16};
    EXPECT_EQ(live_sizes(), expected);
    unload_stream_file();

    // Nothing but the header: both file_buffers still exist, at size 0.
    StreamHeader bare{};
    memcpy(bare.id, "STRM", 4);
    bare.version = 1;
    // With every count 0, these offsets and the reserved bytes are filled with a marker so a load
    // that still used them would fail or misread, and the load must succeed anyway.
    bare.segment_offset = bare.alternative_offset = bare.branch_offset = 0xEEEEEEEEu;
    bare.directory_offset = bare.chunk_offset = bare.packet_offset = 0xEEEEEEEEu;
    memset(bare.reserved, 0xEE, sizeof bare.reserved);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&bare);
    ASSERT_EQ(load(put(std::vector<uint8_t>(bytes, bytes + sizeof bare)), &printed), 0) << printed;
    // file_buffer_size is 0 here, so both buffers are recorded at size 0 next to the 104-byte
    // header.
    EXPECT_EQ(live_sizes(), (std::multiset<size_t>{104, 0, 0}));
    EXPECT_NE(stream_file.file_buffer[0], nullptr);
    EXPECT_NE(stream_file.file_buffer[1], nullptr);
    unload_stream_file();
    expect_nothing_left();
}

TEST_F(StreamFileTest, OpeningReportsAndTheirOrder)
{
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* report;
    };
    // The ID is checked before the version: "id and version" reports only the ID. A 3-byte file
    // fails on the ID, while a 4-byte file passes it and fails on the version.
    const Case cases[] = {
        {"missing file", nullptr, "Warning [Streamer/streamer - 142]:\nFailed to open stream file.\n"},
        {"fourth id byte", [](std::vector<uint8_t>& i) { i[3] = 'X'; },
         "Warning [Streamer/streamer - 150]:\nInvalid stream ID\n"},
        {"version 2", [](std::vector<uint8_t>& i) { header_of(i).version = 2; },
         "Warning [Streamer/streamer - 151]:\nInvalid stream version\n"},
        {"id and version", [](std::vector<uint8_t>& i) { i[0] = 's', header_of(i).version = 0; },
         "Warning [Streamer/streamer - 150]:\nInvalid stream ID\n"},
        {"three bytes", [](std::vector<uint8_t>& i) { i.resize(3); },
         "Warning [Streamer/streamer - 150]:\nInvalid stream ID\n"},
        {"id only", [](std::vector<uint8_t>& i) { i.resize(4); },
         "Warning [Streamer/streamer - 151]:\nInvalid stream version\n"},
    };
    for (const Case& c : cases) {
        std::string path;
        if (c.damage) {
            std::vector<uint8_t> image = make_fixture();
            c.damage(image);
            path = put(image);
        } else {
            // Appending "missing" to a path that was just written names a file that does not
            // exist.
            path = put(make_fixture()).append("missing");
        }
        std::string printed;
        EXPECT_EQ(load(path, &printed), -1) << c.what;
        EXPECT_EQ(printed, c.report) << c.what;
        // Even a refused file must leave no block, no pointer and no open handle behind.
        expect_nothing_left();
    }
}

TEST_F(StreamFileTest, DamagedFilesAreRefused)
{
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* names;  // a piece of the message that names the fault
    };
    typedef std::vector<uint8_t> Image;
    // Each case damages a fresh fixture in one place; the expected fragment comes from the single
    // report the loader prints for it.
    const Case cases[] = {
        {"header cut short", [](Image& i) { i.resize(60); }, "cut short"},
        {"file ends inside the packet table", [](Image& i) { i.resize(header_of(i).packet_offset + 5); },
         "packet offset table"},
        {"segment table past the end", [](Image& i) { header_of(i).segment_count = 0x10000000; }, "Segment table"},
        // 0xCCCCCCCD x 20 wraps to 4 in 32 bits.
        {"chunk count that overflows", [](Image& i) { header_of(i).chunk_count = 0xCCCCCCCDu; }, "Chunk table"},
        {"directory offset past the end", [](Image& i) { header_of(i).directory_offset = uint32_t(i.size()) - 8; },
         "DirEntry table"},
        {"file_buffer_size of 4 GiB", [](Image& i) { header_of(i).file_buffer_size = 0xFFFFFFFFu; },
         "file_buffer_size 4294967295"},
        {"bits 4 with audio", [](Image& i) { header_of(i).bits = 4; }, "no byte rate"},
        {"no channels", [](Image& i) { header_of(i).channels = 0; }, "no byte rate"},
        {"rate 0", [](Image& i) { header_of(i).rate = 0; }, "no byte rate"},
        {"stream_buffer_size 0", [](Image& i) { header_of(i).stream_buffer_size = 0; }, "stream_buffer_size 0"},
        {"stream_buffer_size 4 GiB", [](Image& i) { header_of(i).stream_buffer_size = 0xFFFFFFFFu; },
         "stream_buffer_size 4294967295"},
        {"audio past the end", [](Image& i) { segment(i, 1).audio_end = uint32_t(i.size()) + 1; }, "segment 1 audio"},
        {"audio end before start", [](Image& i) { segment(i, 0).audio_end = segment(i, 0).audio_start - 1; },
         "segment 0 audio"},
        {"branch range outside", [](Image& i) { segment(i, 0).first_branch = 1; }, "segment 0 branches"},
        {"branch range wraps", [](Image& i) { segment(i, 1).first_branch = 0xFFFFFFFFu, segment(i, 1).branches = 2; },
         "segment 1 branches"},
        {"alternative range outside", [](Image& i) { segment(i, 0).alternatives = 3; }, "segment 0 alternatives"},
        {"branch target all ones", [](Image& i) { branch(i, 0).target = 0xFFFFFFFFu; }, "branch 0 targets"},
        {"end marker target outside", [](Image& i) { branch(i, 1).target = 2; }, "branch 1 targets"},
        {"alternative target outside", [](Image& i) { alternative(i, 0).target = 2; }, "alternative 0 targets"},
        {"directory out of order", [](Image& i) { std::swap(entry(i, 0), entry(i, 1)); }, "out of order"},
        {"hash repeated", [](Image& i) { entry(i, 1).hash = entry(i, 0).hash; }, "repeated"},
        {"chunk range outside", [](Image& i) { entry(i, 1).chunks = 5; }, "outside the Chunk table"},
        {"chunk range wraps", [](Image& i) { entry(i, 1).first_chunk = 0xFFFFFFFFu; }, "outside the Chunk table"},
        {"sub-file without chunks", [](Image& i) { entry(i, 0).chunks = 0; }, "has no chunks"},
        {"gap between chunks", [](Image& i) { chunk_of(i, "abc", 1).start = 7, chunk_of(i, "abc", 1).stored_size = 3; },
         "do not cover"},
        {"first chunk not at 0", [](Image& i) { chunk_of(i, "b", 0).start = 1; }, "do not cover"},
        {"size beyond the chunks", [](Image& i) { entry(i, 0).size += 1, entry(i, 1).size += 1; }, "do not cover"},
        {"empty chunk", [](Image& i) { chunk_of(i, "abc", 1).end = 6; }, "chunk 2 range 6..6 is empty"},
        {"chunk larger than file_buffer", [](Image& i) { header_of(i).file_buffer_size = 5; },
         "exceeds file_buffer_size 5"},
        {"plain chunk stores too few", [](Image& i) { chunk_of(i, "abc", 0).stored_size = 5; },
         "plain chunk 1 stores 5"},
        {"compressed length of 2 GiB", [](Image& i) { chunk_of(i, "b", 0).stored_size = INT32_MIN; },
         "2147483648 stored"},
        {"chunk without copies", [](Image& i) { chunk_of(i, "b", 0).packets = 0; }, "chunk 0 has no stored copy"},
        {"copies outside the table", [](Image& i) { chunk_of(i, "abc", 1).first_packet = 5; }, "chunk 2 copies 5+2"},
        {"copy past the end", [](Image& i) { set_packet(i, 5, uint32_t(i.size()) - 3); }, "chunk 2 copy at"},
        {"copies descending",
         [](Image& i) {
             // Swapping packet offsets 0 and 1 leaves chunk 0's two copies in descending order.
             PacketOffset first = get_packet(i, 0);
             set_packet(i, 0, get_packet(i, 1));
             set_packet(i, 1, first);
         },
         "chunk 0 copies are not in ascending"},
    };
    for (const Case& c : cases) {
        Image image = make_fixture();
        c.damage(image);
        std::string printed;
        EXPECT_EQ(load(put(image), &printed), -1) << c.what;
        // rfind at position 0 only matches at the start, so this tests that the report begins with
        // the damage prefix.
        EXPECT_EQ(printed.rfind("Warning [Streamer/streamer - 152]:\nDamaged stream file: ", 0), 0u)
            << c.what << ": " << printed;
        EXPECT_NE(printed.find(c.names), std::string::npos) << c.what << ": " << printed;
        // The prefix ends with its newline at index 34, so searching from 36 must find only the
        // final character, which means the message after the prefix is a single line.
        EXPECT_EQ(printed.find('\n', 36), printed.size() - 1) << "one report only: " << printed;
        expect_nothing_left();
    }
}

#ifdef CORVANE_FAULT_POINTS
// A read that fails while the header or the tables load (a scratched disc) refuses the file as
// damaged, with one report and nothing left behind, whichever read it is; the engine counts it.
TEST_F(StreamFileTest, AReadErrorWhileLoadingRefusesTheFile)
{
    std::string path = put(make_fixture());
    // Each pass arms FAULT_READ with k and disarms it with 0 after the load. The loop ends on the
    // first k whose fault never fires, and that load must succeed.
    for (uint64_t k = 1;; k++) {
        SCOPED_TRACE("read " + std::to_string(k));
        // The failure counter is read before the load so exactly one more failure can be required
        // for each refused load.
        uint32_t failures = stream_read_failures.count;
        fault_arm(FAULT_READ, k);
        std::string printed;
        int result = load(path, &printed);
        bool met = fault_fired();
        fault_arm(FAULT_READ, 0);
        if (!met) {
            EXPECT_EQ(result, 0) << printed;
            // If the loop stops at k ≤ 7, some of the eight separate reads were never failed.
            EXPECT_GT(k, 7u) << "the header and six tables are read one by one";
            unload_stream_file();
            break;
        }
        EXPECT_EQ(result, -1);
        EXPECT_EQ(printed.rfind("Warning [Streamer/streamer - 152]:\nDamaged stream file: ", 0), 0u) << printed;
        // Only the first read takes the header; every later armed read fails while a table loads.
        EXPECT_NE(printed.find(k == 1 ? "the header cannot be read" : "its tables cannot be read"), std::string::npos)
            << printed;
        EXPECT_EQ(printed.find('\n', 36), printed.size() - 1) << "one report only: " << printed;
        EXPECT_EQ(stream_read_failures.count - failures, 1u);
        expect_nothing_left();
    }
}
#endif
