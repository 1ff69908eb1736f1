// test_subfile.cpp -- sub-file reads served by streamer_thread: lengths and positions, chunk
// copies, priorities, loose files, damaged chunks, and handles closed while a read is pending
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "Streamer/stream_file.h"
#include "Streamer/streamer.h"
#include "Streamer/streamer_internal.h"
#include "platform/drive.h"
#include "platform/sync.h"
#include "support/stream_builder.h"
#include "support/streamer_rig.h"
#include "support/support.h"

namespace {

std::vector<uint8_t> pattern(size_t n, uint32_t seed)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; i++)
        bytes[i] = static_cast<uint8_t>((i * 131 + seed * 17 + (i >> 8)) & 0xFF);
    return bytes;
}

// Holding state_lock keeps the thread between passes, so several requests meet in one pass.
struct PassHold {
    PassHold()
    {
        sync_lock_enter(streamer_state.state_lock);
    }
    ~PassHold()
    {
        sync_lock_leave(streamer_state.state_lock);
    }
};

class SubFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        dir = make_temp_dir("subfile");
        rig_start();
        streamer_set_dev_mode(0);
    }
    void TearDown() override
    {
        rig_stop();
    }
    void open(const BuiltStream& built)
    {
        path = put_stream(dir, "t.str", built.image);
        ASSERT_EQ(streamer_open(path.c_str()), 0);
    }
    std::string dir;
    std::string path;
};

struct ReadCase {
    const char* what;
    uint32_t seek;
    uint32_t length;
    uint32_t delivered;
    uint32_t position_after;
};

// 1000 bytes in chunks of 300: 0..300, 300..600, 600..900, 900..1000.
const ReadCase read_cases[] = {
    {"shortened at the end", 950, 100, 50, 1000},
    {"at the end: nothing, at once", 1000, 10, 0, 1000},
    {"seek past the size stops at the size", 5000, 10, 0, 1000},
    {"three chunks, completed once at the end", 250, 400, 400, 650},
    {"the whole sub-file", 0, 1000, 1000, 1000},
    {"inside one chunk", 310, 20, 20, 330},
};

TEST_F(SubFileTest, ReadsPlainAndCompressedChunks)
{
    const std::vector<uint8_t> data = pattern(1000, 1);
    for (bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "compressed" : "plain");
        BuilderStream stream;
        stream.subfiles.push_back({"Music/Data.bin", data, 300, compress, 2});
        stream.subfiles.push_back({"other", pattern(10, 2)});
        open(build_stream(stream));
        SubFile* file = open_file("MUSIC/data.BIN", 0);  // only "a".."z" fold, so the case does not count
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->size(), 1000u);
        for (const ReadCase& c : read_cases) {
            SCOPED_TRACE(c.what);
            std::vector<uint8_t> into(c.length + 16, 0xEE);
            file->seek(c.seek);
            EXPECT_EQ(file->read(into.data(), c.length), c.delivered);
            if (c.delivered == 0) {
                EXPECT_EQ(file->is_pending(), 0);
            }
            EXPECT_EQ(file->tell(), c.position_after);
            uint32_t from = c.seek < 1000 ? c.seek : 1000;
            EXPECT_EQ(0, memcmp(into.data(), data.data() + from, c.delivered));
            EXPECT_EQ(into[c.delivered], 0xEE) << "nothing written past the read";
        }
        close_file(file);
        streamer_close();
    }
}

TEST_F(SubFileTest, UnknownNameWarns)
{
    BuilderStream stream;
    stream.subfiles.push_back({"known", pattern(10, 3)});
    open(build_stream(stream));
    SubFile* file = reinterpret_cast<SubFile*>(1);
    std::string out =
        capture_debug_output([](void* f) { *static_cast<SubFile**>(f) = open_file("unknown", 0); }, &file);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(out, "Warning [Streamer/streamer - 526]:\nFailed to find_file in stream, unknown!\n");
}

// Copies of two chunks in three groups; each copy is marked so the test sees which was read.
// The first chunk's copy is chosen by the file's current offset; the second follows right behind
// it, so it is read from the same group.
TEST_F(SubFileTest, ChunkCopyChosenByTheCurrentOffset)
{
    BuilderStream stream;
    stream.subfiles.push_back({"p", std::vector<uint8_t>(8, 0), 4, false, 3});
    BuiltStream built = build_stream(stream);
    const std::vector<std::vector<uint32_t>>& copies = built.packets["p"];
    for (uint32_t chunk = 0; chunk < 2; chunk++)
        for (uint32_t k = 0; k < 3; k++)
            memset(built.image.data() + copies[chunk][k], static_cast<int>(0xA0 + 16 * chunk + k), 4);

    struct Case {
        const char* what;
        int32_t offset;
        int group;
    };
    const Case cases[] = {
        {"at a copy", int32_t(copies[0][1]), 1},
        {"before every copy: the first", 0, 0},
        {"behind every copy: the last", int32_t(built.image.size()), 2},
        {"just past the first copy: the search ends on it", int32_t(copies[0][0] + 1), 0},
        {"just past the second copy: the search ends on the third", int32_t(copies[0][1] + 1), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open(built);  // a fresh file: nothing cached
        SubFile* file = open_file("p", 0);
        ASSERT_NE(file, nullptr);
        uint8_t into[8];
        {
            PassHold hold;
            file_seek(stream_file.file, c.offset);
            file->read(into, 8);
        }
        file->wait();
        const uint8_t first = static_cast<uint8_t>(0xA0 + c.group);
        const uint8_t second = static_cast<uint8_t>(0xB0 + c.group);
        EXPECT_EQ(std::vector<uint8_t>(into, into + 8),
                  (std::vector<uint8_t>{first, first, first, first, second, second, second, second}));
        streamer_close();
    }
}

// Reads that meet in one pass: the higher priority first; among equals, the one served longest ago.
TEST_F(SubFileTest, PendingReadsByPriorityThenAge)
{
    BuilderStream stream;
    stream.subfiles.push_back({"a", pattern(64, 4)});
    open(build_stream(stream));
    SubFile* low = open_file("a", 5);
    SubFile* high = open_file("a", 0x109);
    ASSERT_TRUE(low && high);
    EXPECT_EQ(high->priority, 9) << "the low 8 bits";
    uint8_t a[64], b[64];
    {
        PassHold hold;
        low->read(a, 64);
        high->read(b, 64);
    }
    low->wait();
    high->wait();
    EXPECT_LT(high->stamp, low->stamp);

    // low was served last; at equal priority it now goes after high.
    low->priority = 9;
    low->seek(0);
    high->seek(0);
    {
        PassHold hold;
        low->read(a, 64);
        high->read(b, 64);
    }
    low->wait();
    high->wait();
    EXPECT_LT(high->stamp, low->stamp);
}

TEST_F(SubFileTest, LooseFilesInDevMode)
{
    streamer_set_dev_mode(1);
    BuilderStream stream;
    stream.subfiles.push_back({"inside", pattern(10, 5)});
    open(build_stream(stream));  // reads are served while a stream file is open
    const std::vector<uint8_t> data = pattern(5000, 6);
    ASSERT_TRUE(write_file(dir + "/loose.dat", data.data(), data.size()));
    char dos[1024];
    ASSERT_TRUE(drive_from_host((dir + "/loose.dat").c_str(), dos, sizeof dos));

    SubFile* file = open_file(dos, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->size(), 5000u);
    std::vector<uint8_t> into(6000);
    file->seek(100);
    EXPECT_EQ(file->read(into.data(), 6000), 4900u);
    EXPECT_EQ(file->tell(), 5000u);
    EXPECT_EQ(0, memcmp(into.data(), data.data() + 100, 4900));
    close_file(file);

    std::string missing = dir + "/missing.dat";
    std::string out = capture_debug_output(
        [](void* p) { EXPECT_EQ(open_file(static_cast<const char*>(p), 0), nullptr); }, missing.data());
    EXPECT_EQ(out, "Warning [Streamer/streamer - 549]:\nFailed to find_file in stream, " + missing + "!\n");
    EXPECT_EQ(open_file("inside", 0), nullptr) << "in dev_mode names are loose files";
}

// Two compressed copies of one chunk; a damaged copy copies from before its output's start. The
// copy the file offset chooses is read first, the other after it; only when both are damaged do
// the bytes read as zeros, the handle says so, and a fresh read of the chunk meets the same.
TEST_F(SubFileTest, DamagedCopyFallsBackToAnIntactOne)
{
    const std::vector<uint8_t> data = pattern(200, 7);
    BuilderStream stream;
    stream.subfiles.push_back({"z", data, 0, true, 2});
    const BuiltStream intact = build_stream(stream);
    const std::vector<uint32_t> copies = intact.packets.at("z")[0];
    struct Case {
        const char* what;
        bool damaged[2];
        int chosen;  // the copy at the file's offset when the read starts
        std::vector<std::string> warnings;
    };
    const std::string zeros = "no intact copy among the 2 tried; its 200 bytes read as zeros";
    auto read_instead = [&](int k) {
        return "copy " + std::to_string(k + 1) + " of 2 at " + std::to_string(copies[k]) +
               " read in place of 1 damaged";
    };
    const Case cases[] = {
        {"first damaged", {true, false}, 0, {read_instead(1)}},
        {"second damaged and chosen: back to the first", {false, true}, 1, {read_instead(0)}},
        {"both damaged", {true, true}, 0, {zeros}},
        {"both damaged, the second chosen", {true, true}, 1, {zeros}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuiltStream built = intact;
        const uint8_t broken[] = {0x00, 0x05, 0xFC};  // short copy from distance 6 at the start
        for (int k = 0; k < 2; k++)
            if (c.damaged[k])
                memcpy(built.image.data() + copies[k], broken, sizeof broken);
        open(built);
        struct Read {
            SubFile* file;
            int32_t from;
            std::vector<uint8_t> into;
            uint32_t delivered;
        } r = {open_file("z", 0), int32_t(copies[c.chosen]), std::vector<uint8_t>(200, 0xEE), 0};
        ASSERT_NE(r.file, nullptr);
        std::string out = capture_debug_output(
            [](void* p) {
                Read* r = static_cast<Read*>(p);
                {
                    PassHold hold;
                    file_seek(stream_file.file, r->from);
                    r->file->read(r->into.data(), 200);
                }
                r->delivered = r->file->wait();
            },
            &r);
        bool lost = c.damaged[0] && c.damaged[1];
        EXPECT_EQ(r.delivered, 200u);
        EXPECT_EQ(r.into, lost ? std::vector<uint8_t>(200, 0) : data);
        EXPECT_EQ(r.file->tell(), 200u);
        EXPECT_EQ(r.file->is_damaged(), lost ? 1 : 0);
        // One warning for the chunk, not one per copy.
        EXPECT_NE(out.find("]:\nDamaged chunk 0: " + c.warnings[0] + "\n"), std::string::npos) << out;
        EXPECT_EQ(out.rfind("Warning [Streamer/thread - ", 0), 0u) << out;
        EXPECT_EQ(out.find("Warning", 1), std::string::npos) << out;
        if (lost) {
            EXPECT_EQ(r.file->damaged_chunk(), 0u);
            // Not kept as the cached chunk: another reader of it is told too.
            SubFile* again = open_file("z", 0);
            std::string second = capture_debug_output(
                [](void* p) {
                    SubFile* f = static_cast<SubFile*>(p);
                    std::vector<uint8_t> into(10);
                    f->read(into.data(), 10);
                    f->wait();
                },
                again);
            EXPECT_EQ(again->is_damaged(), 1);
            EXPECT_NE(second.find(zeros), std::string::npos) << second;
            close_file(again);
        }
        close_file(r.file);
        streamer_close();
    }
}

// A table that lists one damaged 1 MiB copy 200,000 times: the offset is read once, the chunk
// warned about once, and the read ends in zeros at once.
TEST_F(SubFileTest, ACopyListedManyTimesIsReadOnce)
{
    BuilderSubFile big = {"big", pattern(1 << 20, 9), 0, true, 200000};
    big.copies_share_bytes = true;
    BuilderStream stream;
    stream.subfiles.push_back(big);
    BuiltStream built = build_stream(stream);
    const uint32_t at = built.packets.at("big")[0][0];
    const uint8_t broken[] = {0x00, 0x05, 0xFC};  // short copy from distance 6 at the start
    memcpy(built.image.data() + at, broken, sizeof broken);
    open(built);
    struct Read {
        SubFile* file;
        std::vector<uint8_t> into;
        uint32_t delivered;
    } r = {open_file("big", 0), std::vector<uint8_t>(1 << 20, 0xEE), 0};
    ASSERT_NE(r.file, nullptr);
    std::string out = capture_debug_output(
        [](void* p) {
            Read* r = static_cast<Read*>(p);
            r->file->read(r->into.data(), 1 << 20);
            r->delivered = r->file->wait();
        },
        &r);
    EXPECT_EQ(r.delivered, 1u << 20);
    EXPECT_EQ(r.into, std::vector<uint8_t>(1 << 20, 0));
    EXPECT_EQ(r.file->is_damaged(), 1);
    EXPECT_EQ(out.substr(out.find("]:\n") + 3),
              "Damaged chunk 0: no intact copy among the 1 tried; its 1048576 bytes read as zeros\n");
    close_file(r.file);
    streamer_close();

    // Six distinct damaged copies: a few are tried, not all.
    BuilderStream six;
    six.subfiles.push_back({"six", pattern(200, 3), 0, true, 6});
    built = build_stream(six);
    for (uint32_t copy : built.packets.at("six")[0])
        memcpy(built.image.data() + copy, broken, sizeof broken);
    open(built);
    r = {open_file("six", 0), std::vector<uint8_t>(200), 0};
    ASSERT_NE(r.file, nullptr);
    out = capture_debug_output(
        [](void* p) {
            Read* r = static_cast<Read*>(p);
            r->file->read(r->into.data(), 200);
            r->delivered = r->file->wait();
        },
        &r);
    EXPECT_EQ(r.delivered, 200u);
    EXPECT_EQ(out.substr(out.find("]:\n") + 3),
              "Damaged chunk 0: no intact copy among the 4 tried; its 200 bytes read as zeros\n");
    close_file(r.file);
}

// A read that is never served must not keep its handle, nor its caller, waiting.
TEST_F(SubFileTest, PendingReadEndsWhenItsHandleOrTheFileCloses)
{
    BuilderStream stream;
    stream.subfiles.push_back({"a", pattern(3000, 8), 1000});
    open(build_stream(stream));
    uint8_t into[3000];

    SubFile* file = open_file("a", 0);
    {
        PassHold hold;
        file->read(into, 3000);
        EXPECT_EQ(file->is_pending(), 1);
        close_file(file);
    }

    file = open_file("a", 0);
    SubFile* idle = open_file("a", 0);
    {
        PassHold hold;
        file->read(into, 3000);
        streamer_close();
    }
    EXPECT_EQ(streamer_state.idle_list, nullptr);
    EXPECT_EQ(streamer_state.pending_list, nullptr);
    (void)idle;
    streamer_set_dev_mode(1);  // ends the process if any handle were left
    EXPECT_TRUE(streamer_get_state() & STREAMER_DEV_MODE);
}

// A reader blocked in wait() while another thread closes its handle, or the whole file: the close
// wakes it, it returns what the read delivered (nothing: the read is never served, since loose
// files are served only while a stream file is open, and then the pass is held), and the handle
// is freed only once the reader has left it.
TEST_F(SubFileTest, WaiterReturnsWhenAnotherThreadCloses)
{
    streamer_set_dev_mode(1);
    const std::vector<uint8_t> data = pattern(100, 9);
    ASSERT_TRUE(write_file(dir + "/loose.dat", data.data(), data.size()));
    char dos[1024];
    ASSERT_TRUE(drive_from_host((dir + "/loose.dat").c_str(), dos, sizeof dos));
    BuilderStream stream;
    stream.subfiles.push_back({"inside", pattern(10, 5)});
    for (bool whole_file : {false, true}) {
        SCOPED_TRACE(whole_file ? "streamer_close" : "close_file");
        if (whole_file)
            open(build_stream(stream));
        SubFile* file = open_file(dos, 0);
        ASSERT_NE(file, nullptr);
        std::atomic<bool> returned{false};
        uint32_t delivered = 99;
        uint8_t into[100];
        PassHold hold;
        std::thread reader([&] {
            file->read(into, 100);
            delivered = file->wait();
            returned = true;
        });
        ASSERT_TRUE(rig_wait(
            [&] {
                sync_lock_enter(streamer_state.list_lock);
                bool waiting = file->callers == 1 && file->is_pending();
                sync_lock_leave(streamer_state.list_lock);
                return waiting;
            },
            5000));
        if (whole_file)
            streamer_close();
        else
            close_file(file);
        ASSERT_TRUE(rig_wait([&] { return returned.load(); }, 5000));
        reader.join();
        EXPECT_EQ(delivered, 0u);
        EXPECT_EQ(streamer_state.idle_list, nullptr);
        EXPECT_EQ(streamer_state.pending_list, nullptr);
    }
}

}  // namespace
