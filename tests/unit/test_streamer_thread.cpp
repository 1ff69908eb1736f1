// test_streamer_thread.cpp -- streamer_thread on the scripted sound device: the successor rule,
// the transport's effect on stream slot 0, the end marker's timing, init after destroy
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <thread>

#include "Streamer/stream_file.h"
#include "Streamer/stream_format.h"
#include "Streamer/streamer.h"
#include "Streamer/streamer_internal.h"
#include "dsp/dsp.h"
#include "dsp/dsp_internal.h"
#include "platform/sync.h"
#include "support/stream_builder.h"
#include "support/streamer_rig.h"
#include "support/support.h"

namespace {

class StreamerThreadTest : public testing::Test {
protected:
    void SetUp() override
    {
        dir = make_temp_dir("streamer-thread");
        rig_start();
    }
    void TearDown() override
    {
        rig_stop();
    }

    void open(const BuilderStream& stream)
    {
        ASSERT_EQ(streamer_open(put_stream(dir, "t.str", build_stream(stream).image).c_str()), 0);
    }

    std::string dir;
};

bool slot_playing()
{
    return (dsps_get_flags(0) & STREAM_PLAYING) != 0;
}

bool state_has(uint32_t bits)
{
    return (streamer_get_state() & bits) == bits;
}

// 8-bit mono at 8000 Hz: a byte is 1/8 ms, so sleeps are easy to predict.
BuilderStream segments_of(size_t count, size_t length)
{
    BuilderStream stream;
    for (size_t i = 0; i < count; i++)
        stream.segments.push_back(filled_segment(length, static_cast<uint8_t>(i)));
    return stream;
}

struct Rule {
    uint32_t segment;
    bool alternative;
    uint8_t key;
    uint32_t target;
};

struct SuccessorCase {
    const char* what;
    size_t segments;
    std::vector<Rule> rules;
    int level;
    int request;
    std::vector<int32_t> queued;  // the first segments queued after play
};

constexpr uint8_t END = BRANCH_END;
constexpr uint8_t RETURN = BRANCH_RETURN;

const SuccessorCase successor_cases[] = {
    {"one segment repeats", 1, {}, 0, -1, {0, 0, 0, 0}},
    {"two segments: the last is never reached", 2, {}, 0, -1, {0, 0, 0, 0}},
    {"five segments wrap before the last", 5, {}, 0, -1, {0, 1, 2, 3, 0, 1, 2, 3, 0}},
    {"a named branch is taken once", 5, {{0, false, 5, 4}}, 0, 5, {0, 4, 0, 1, 2, 3, 0}},
    {"a request waits for a segment with its key", 5, {{2, false, 7, 4}}, 0, 7, {0, 1, 2, 4, 0, 1, 2, 3, 0}},
    {"a return goes back to the branching segment, then pops entry 31",
     5,
     {{1, false, 7, 3}, {3, false, RETURN, 0}},
     0,
     7,
     {0, 1, 3, 1, 2, 3, 0, 1}},
    {"a return before a matching branch wins", 5, {{1, false, RETURN, 0}, {1, false, 5, 3}}, 0, 5, {0, 1, 0, 1, 0}},
    {"the end marker lets the search go on", 5, {{1, false, END, 0}, {1, false, 5, 3}}, 0, 5, {0, 1, 3, 0, 1, 2}},
    {"request 64 is never taken: 0x40 is the end marker", 5, {{0, false, END, 2}}, 0, 64, {0, 1, 2, 3, 0}},
    {"alternatives: a tie goes to the first in table order",
     5,
     {{0, true, 10, 2}, {0, true, 40, 3}},
     25,
     -1,
     {0, 2, 3, 0, 2}},
    {"alternatives: the nearest to the level", 5, {{0, true, 10, 2}, {0, true, 40, 3}}, 30, -1, {0, 3, 0, 3}},
    {"branches come before alternatives", 5, {{0, false, 6, 1}, {0, true, 0, 3}}, 0, 6, {0, 1, 2, 3, 0, 3}},
};

TEST_F(StreamerThreadTest, SuccessorRule)
{
    for (const SuccessorCase& c : successor_cases) {
        SCOPED_TRACE(c.what);
        BuilderStream stream = segments_of(c.segments, 10);
        for (const Rule& r : c.rules)
            (r.alternative ? stream.segments[r.segment].alternatives : stream.segments[r.segment].branches)
                .emplace_back(r.key, r.target);
        open(stream);
        streamer_set_level(c.level);
        streamer_request_branch(c.request);
        rig_trace_clear();
        streamer_play();
        ASSERT_TRUE(rig_wait_trace(c.queued.size(), 5000));
        std::vector<int32_t> queued = rig_trace();
        queued.resize(c.queued.size());
        EXPECT_EQ(queued, c.queued);
        streamer_stop();
        streamer_close();
    }
}

// 33 jumps push the positions i mod 3; the 33rd lands on the oldest entry, so the first return
// goes to 32 mod 3 = 2 (a stack that stopped at 32 entries would go to 31 mod 3 = 1).
TEST_F(StreamerThreadTest, ReturnStackWrapsAfter32Entries)
{
    BuilderStream stream = segments_of(5, 10);
    for (uint32_t k = 0; k < 3; k++)
        stream.segments[k].branches.emplace_back(9, k);
    stream.segments[4].branches.emplace_back(BRANCH_RETURN, 0);
    open(stream);
    for (uint32_t i = 0; i < 33; i++) {
        streamer_set_position(i % 3);
        streamer_jump(9);
    }
    streamer_set_position(4);
    streamer_play();
    ASSERT_TRUE(rig_wait_trace(5, 5000));
    std::vector<int32_t> queued = rig_trace();
    queued.resize(5);
    EXPECT_EQ(queued, (std::vector<int32_t>{4, 2, 3, 0, 1}));
}

// Opening a file resets the return stack's index only: entries pushed while a 40-segment file was
// open survive into a 3-segment file, where a return that pops one goes to segment 0 with a
// warning, once per pop.
TEST_F(StreamerThreadTest, ReturnEntryFromAnEarlierFileGoesToSegmentZero)
{
    BuilderStream first = segments_of(40, 10);
    first.segments[39].branches.emplace_back(9, 39);
    open(first);
    streamer_set_position(39);
    for (int i = 0; i < 32; i++)
        streamer_jump(9);
    streamer_close();

    BuilderStream second = segments_of(3, 10);
    second.segments[0].branches.emplace_back(BRANCH_RETURN, 0);
    open(second);
    rig_trace_clear();
    std::string out = capture_debug_output(
        [](void*) {
            streamer_play();
            rig_wait_trace(40, 5000);
            streamer_close();  // waits for the thread's pass: every pop so far has reported
        },
        nullptr);
    std::vector<int32_t> queued = rig_trace();
    ASSERT_GE(queued.size(), 40u);
    EXPECT_EQ(queued, std::vector<int32_t>(queued.size(), 0));
    const std::string warning = "]:\nReturn entry 39 is not a segment of this file (3 segments); returning to 0";
    size_t warnings = 0;
    for (size_t at = out.find(warning); at != std::string::npos; at = out.find(warning, at + 1))
        warnings++;
    EXPECT_EQ(warnings, queued.size()) << out.substr(0, 200);
    EXPECT_EQ(out.find("Warning [Streamer/thread - "), 0u) << out.substr(0, 200);
}

// Segments of 1000 bytes in a ring of 4096: each priming queues four of them.
TEST_F(StreamerThreadTest, TransportActsOnSlotZero)
{
    BuilderStream stream = segments_of(5, 1000);
    stream.segments[2].branches.emplace_back(9, 4);
    open(stream);

    streamer_play();
    ASSERT_TRUE(rig_wait([] { return state_has(STREAMER_PRIMED) && slot_playing(); }, 5000));
    ASSERT_TRUE(rig_wait_trace(4, 5000));
    EXPECT_EQ(rig_trace(), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(dsps_get_space(0), 96u);

    streamer_pause();
    ASSERT_TRUE(rig_wait([] { return state_has(STREAMER_HALTED); }, 5000));
    EXPECT_FALSE(slot_playing());
    EXPECT_EQ(dsps_get_space(0), 96u) << "a pause keeps the queued audio";
    streamer_play();
    ASSERT_TRUE(rig_wait([] { return !state_has(STREAMER_HALTED) && slot_playing(); }, 5000));

    struct Step {
        const char* what;
        void (*call)();
        std::vector<int32_t> queued;  // what the thread primes the ring with afterwards
    };
    const Step steps[] = {
        {"jump to the key's target", [] { streamer_jump(9); }, {4, 0, 1, 2}},
        {"jump to a key nobody carries primes again from the position", [] { streamer_jump(20); }, {3, 0, 1, 2}},
        {"a negative key searches nothing", [] { streamer_jump(-3); }, {3, 0, 1, 2}},
        {"flush", [] { streamer_flush(); }, {3, 0, 1, 2}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        rig_trace_clear();
        step.call();
        ASSERT_TRUE(rig_wait_trace(4, 5000));
        EXPECT_EQ(rig_trace(), step.queued);
        EXPECT_TRUE(rig_wait([] { return slot_playing(); }, 5000));
    }

    streamer_stop();
    ASSERT_TRUE(rig_wait([] { return !state_has(STREAMER_PRIMED) && !slot_playing(); }, 5000));
    EXPECT_EQ(streamer_get_position(), 0);

    rig_trace_clear();
    streamer_jump(9);
    EXPECT_EQ(streamer_get_position(), 4) << "a jump while stopped only moves the position";
    streamer_flush();
    EXPECT_FALSE(rig_wait_trace(1, 200));
    EXPECT_FALSE(slot_playing());
    streamer_play();
    ASSERT_TRUE(rig_wait_trace(1, 5000));
    EXPECT_EQ(rig_trace()[0], 4);
}

// With the mixer held, the thread's sleeps alone decide when the music ends: the wait until the
// next segment would fit, then the playing time of what is queued.
TEST_F(StreamerThreadTest, EndMarkerStopsOnceTheQueuedAudioHasPlayed)
{
    BuilderStream stream = segments_of(1, 2000);
    stream.segments[0].branches.emplace_back(BRANCH_END, 0);
    open(stream);
    auto start = std::chrono::steady_clock::now();
    streamer_play();
    ASSERT_TRUE(rig_wait_trace(2, 5000));
    ASSERT_TRUE(rig_wait([] { return !state_has(STREAMER_PLAY); }, 10000));
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // Two segments queued, 96 bytes free: the pass that finds the end waits out 4000 / 8 ms. It
    // comes after the wait until the next segment would fit, (2000 - 96 + 5880) / 8 ms, unless a
    // wake-up during the priming pass ended that wait at once.
    const long played_out = 4000 / 8;
    const long with_wait = (2000 - 96 + 5880) / 8 + played_out;
    EXPECT_GE(elapsed.count(), played_out - 20);
    EXPECT_LE(elapsed.count(), with_wait + 1000);
    EXPECT_EQ(rig_trace().size(), 2u);
    EXPECT_TRUE(rig_wait([] { return !slot_playing() && !state_has(STREAMER_PRIMED); }, 5000));
    EXPECT_EQ(streamer_get_position(), 0);
}

// Without a bound the fill would go round a cycle of empty segments for ever, holding the state
// lock, so that no control call could get through.
TEST_F(StreamerThreadTest, CycleOfEmptySegmentsDoesNotHoldTheThread)
{
    open(segments_of(3, 0));
    streamer_play();
    ASSERT_TRUE(rig_wait_trace(2, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LT(rig_trace().size(), 100u);
    streamer_stop();
    EXPECT_TRUE(rig_wait([] { return !state_has(STREAMER_PRIMED); }, 5000));
}

TEST_F(StreamerThreadTest, InitAfterDestroyPlays)
{
    rig_stop();
    rig_start();
    EXPECT_TRUE(state_has(STREAMER_INITED | STREAMER_DEV_MODE));
    open(segments_of(5, 1000));
    streamer_play();
    ASSERT_TRUE(rig_wait_trace(4, 5000));
    EXPECT_TRUE(rig_wait([] { return slot_playing(); }, 5000));
}

// The ring as the thread last filled it from its start: slot 0's bytes 0..n-1. Under state_lock,
// which the thread holds for each pass: a fill is never seen half done.
std::vector<uint8_t> ring_start(size_t n)
{
    sync_lock_enter(streamer_state.state_lock);
    const uint8_t* ring = dsp_state.slots[0].buffer;
    std::vector<uint8_t> bytes(ring, ring + n);
    sync_lock_leave(streamer_state.state_lock);
    return bytes;
}

std::vector<uint8_t> bytes_of(std::initializer_list<std::pair<size_t, uint8_t>> runs)
{
    std::vector<uint8_t> out;
    for (const auto& run : runs)
        out.insert(out.end(), run.first, run.second);
    return out;
}

// A stream file that can no longer be read whole (here it shrinks under the open file, as reads
// come up short on a disc taken out): what was not read plays as silence, never as the ring's
// earlier audio; one warning per segment names the file and the byte offset; the engine counts
// them; the successor rule goes on, and once the file is whole again the music plays again.
TEST_F(StreamerThreadTest, AudioThatCannotBeReadPlaysAsSilence)
{
    BuilderStream stream;
    for (uint8_t k = 0; k < 5; k++)
        stream.segments.push_back(filled_segment(1000, uint8_t(k + 1)));
    std::vector<uint8_t> image = build_stream(stream).image;
    std::string path = put_stream(dir, "t.str", image);
    ASSERT_EQ(streamer_open(path.c_str()), 0);
    const std::vector<uint8_t> whole = bytes_of({{1000, 1}, {1000, 2}, {1000, 3}, {1000, 4}});
    streamer_play();
    ASSERT_TRUE(rig_wait_trace(4, 5000));
    EXPECT_EQ(ring_start(4000), whole);
    streamer_stop();
    ASSERT_TRUE(rig_wait([] { return !state_has(STREAMER_PRIMED); }, 5000));

    uint32_t cut = stream_file.segments[1].audio_start + 500;
    std::string host = dir + "/t.str";
    ASSERT_EQ(truncate(host.c_str(), cut), 0);
    uint32_t failures = streamer_get_read_failure_count();
    rig_trace_clear();
    std::string out = capture_debug_output(
        [](void*) {
            streamer_play();
            ASSERT_TRUE(rig_wait_trace(4, 5000));
            ASSERT_TRUE(rig_wait([] { return slot_playing(); }, 5000));
        },
        nullptr);
    EXPECT_EQ(rig_trace(), (std::vector<int32_t>{0, 1, 2, 3})) << "the successor rule goes on";
    EXPECT_EQ(ring_start(4000), bytes_of({{1000, 1}, {500, 2}, {2500, 0}}));
    EXPECT_EQ(streamer_get_read_failure_count() - failures, 3u);
    EXPECT_EQ(streamer_get_first_read_failure(), int64_t(cut));
    std::string first = "Stream file " + path + " cannot be read at byte " + std::to_string(cut) +
                        ": 500 bytes of segment 1 play as silence";
    EXPECT_NE(out.find(first), std::string::npos) << out;
    size_t warnings = 0;
    for (size_t at = out.find("Warning [Streamer/thread - "); at != std::string::npos;
         at = out.find("Warning [", at + 1))
        warnings++;
    EXPECT_EQ(warnings, 3u) << out;

    streamer_stop();
    ASSERT_TRUE(rig_wait([] { return !state_has(STREAMER_PRIMED); }, 5000));
    ASSERT_TRUE(write_file(host, image.data(), image.size()));  // the disc is back
    failures = streamer_get_read_failure_count();
    rig_trace_clear();
    streamer_play();
    ASSERT_TRUE(rig_wait_trace(4, 5000));
    ASSERT_TRUE(rig_wait([] { return slot_playing(); }, 5000));
    EXPECT_EQ(ring_start(4000), whole);
    EXPECT_EQ(streamer_get_read_failure_count(), failures);
}

}  // namespace
