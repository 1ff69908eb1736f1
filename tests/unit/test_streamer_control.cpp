// test_streamer_control.cpp -- the Streamer's control calls: stored values, reports, misuse
#include <gtest/gtest.h>

#include "Streamer/streamer.h"
#include "dsp/dsp.h"
#include "support/scripted_sound.h"
#include "support/stream_builder.h"
#include "support/streamer_rig.h"
#include "support/support.h"

namespace {

// Passes the plain function through capture_debug_output's void* context and casts it back inside
// a captureless lambda. Returns exactly what the call printed, so a silent call gives "".
std::string reports_of(void (*call)())
{
    return capture_debug_output([](void* c) { reinterpret_cast<void (*)()>(c)(); }, reinterpret_cast<void*>(call));
}

// Segment i holds 100 bytes of the value i, cut to 8 bits. A file of n segments has positions
// 0..n-1, which the position cases rely on.
BuilderStream audio_stream(size_t segments)
{
    BuilderStream stream;
    for (size_t i = 0; i < segments; i++)
        stream.segments.push_back(filled_segment(100, static_cast<uint8_t>(i)));
    return stream;
}

// One 64-byte sub-file and no segments: the file opens, but the streamer has no audio to play.
BuilderStream subfiles_only()
{
    BuilderStream stream;
    stream.subfiles.push_back({"data.bin", std::vector<uint8_t>(64, 7)});
    return stream;
}

// Each test gets its own temp dir and a started rig, and TearDown stops it. A test that stops the
// rig itself starts it again before returning, as LifecycleReports does, so TearDown finds it
// running.
class StreamerControlTest : public testing::Test {
protected:
    void SetUp() override
    {
        dir = make_temp_dir("streamer-control");
        rig_start();
    }
    void TearDown() override
    {
        rig_stop();
    }
    std::string put(const BuilderStream& stream, const char* name = "t.str")
    {
        return put_stream(dir, name, build_stream(stream).image);
    }
    std::string dir;
};

// A setter, the argument passed to it, and the value the getter must report afterwards. The
// table's lambdas capture nothing, so they convert to these plain function pointers.
struct StoredCase {
    const char* what;
    void (*set)(int);
    int (*get)();
    int argument;
    int stored;
};

// Worked values. Level 300 keeps its low 8 bits, 300 - 256 = 44. Level 255 is capped at 100.
// Branch 0x105 keeps 0x05 = 5. Volume 70000 keeps 70000 - 65536 = 4464. Position 1000 on the
// 10-segment file stops at segment 9.
const StoredCase stored_cases[] = {
    {"level: the low 8 bits", streamer_set_level, [] { return int(streamer_get_level()); }, 300, 44},
    {"level: at most 100", streamer_set_level, [] { return int(streamer_get_level()); }, 255, 100},
    {"level 25", streamer_set_level, [] { return int(streamer_get_level()); }, 25, 25},
    {"branch: -1 is no request", streamer_request_branch, [] { return int(streamer_get_branch_request()); }, -1, -1},
    {"branch: other negatives are 0", streamer_request_branch, [] { return int(streamer_get_branch_request()); }, -5,
     0},
    {"branch: at most 64", streamer_request_branch, [] { return int(streamer_get_branch_request()); }, 100, 64},
    {"branch: the low 8 bits, signed", streamer_request_branch, [] { return int(streamer_get_branch_request()); },
     0x105, 5},
    {"volume: the low 16 bits", streamer_set_volume, [] { return int(streamer_get_volume()); }, 70000, 4464},
    {"volume: full", streamer_set_volume, [] { return int(streamer_get_volume()); }, 65535, 65535},
    {"position: at most the last segment", [](int s) { streamer_set_position(uint32_t(s)); },
     [] { return int(streamer_get_position()); }, 1000, 9},
    {"position: inside", [](int s) { streamer_set_position(uint32_t(s)); }, [] { return int(streamer_get_position()); },
     3, 3},
};

// The 10-segment file must be open first, or the position cases have no segments to clamp to.
TEST_F(StreamerControlTest, StoredValues)
{
    ASSERT_EQ(streamer_open(put(audio_stream(10)).c_str()), 0);
    // The cases run in table order on one streamer, so each one overwrites the value the one
    // before it left.
    for (const StoredCase& c : stored_cases) {
        SCOPED_TRACE(c.what);
        c.set(c.argument);
        EXPECT_EQ(c.get(), c.stored);
    }
    // The table leaves the volume at 65535 but a pending branch request of 5. Passing -1 withdraws
    // that request.
    streamer_set_volume(65535);
    streamer_request_branch(-1);
}

// The output is compared in full, including the trailing newline.
struct ReportCase {
    const char* what;
    void (*call)();
    const char* output;
};

// Every transport call warns in the same words. jump is wrapped in a lambda so that it fits void
// (*)().
const ReportCase no_audio_reports[] = {
    {"play", streamer_play, "Warning [Streamer/streamer - 286]:\nStream has no audio\n"},
    {"stop", streamer_stop, "Warning [Streamer/streamer - 295]:\nStream has no audio\n"},
    {"pause", streamer_pause, "Warning [Streamer/streamer - 304]:\nStream has no audio\n"},
    {"flush", streamer_flush, "Warning [Streamer/streamer - 312]:\nStream has no audio\n"},
    {"jump", [] { streamer_jump(3); }, "Warning [Streamer/streamer - 342]:\nStream has no audio\n"},
};

// After a file with audio, one without: the transport warns and closing frees no stream slot.
TEST_F(StreamerControlTest, FileWithoutAudio)
{
    // While the audio file is open, it holds DSP stream slot 0.
    ASSERT_EQ(streamer_open(put(audio_stream(3), "a.str").c_str()), 0);
    EXPECT_TRUE(dsps_get_flags(0) & STREAM_ALLOCATED);
    ASSERT_EQ(streamer_open(put(subfiles_only(), "b.str").c_str()), 0);
    // Opening the file without audio over it releases slot 0 rather than keeping it.
    EXPECT_FALSE(dsps_get_flags(0) & STREAM_ALLOCATED);
    EXPECT_EQ(streamer_get_state() & STREAMER_HAS_AUDIO, 0u);
    for (const ReportCase& c : no_audio_reports) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(reports_of(c.call), c.output);
    }
    // With no segments there is nothing to move to, so the position stays 0.
    streamer_set_position(5);
    EXPECT_EQ(streamer_get_position(), 0);
    // Closing a file without audio prints nothing and frees no slot, since none was taken.
    EXPECT_EQ(reports_of(streamer_close), "");
    EXPECT_FALSE(dsps_get_flags(0) & STREAM_ALLOCATED);
}

TEST_F(StreamerControlTest, LifecycleReports)
{
    // While inited, a second init returns -1 and only warns.
    const ReportCase cases[] = {
        {"second init", [] { EXPECT_EQ(streamer_init(), -1); },
         "Warning [Streamer/streamer - 60]:\nStreamer already inited!\n"},
        {"close without a file", streamer_close, "Warning [Streamer/streamer - 251]:\nStream file not open!\n"},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(reports_of(c.call), c.output);
    }
    // From here on the streamer is destroyed. Close then reports with the open call's wording.
    rig_stop();
    const ReportCase uninitialised[] = {
        {"destroy", streamer_destroy, "Warning [Streamer/streamer - 87]:\nStreamer not ready for destroy\n"},
        {"open", [] { EXPECT_EQ(streamer_open("x.str"), -1); },
         "Warning [Streamer/streamer - 129]:\nStreamer not ready to open stream file!\n"},
        {"close", streamer_close, "Warning [Streamer/streamer - 250]:\nStreamer not ready to open stream file!\n"},
    };
    for (const ReportCase& c : uninitialised) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(reports_of(c.call), c.output);
    }
    // dev_mode stays on after destroy, and may be set before init: a loose file that exists must
    // still not open without the engine's lists and locks.
    static std::string loose;
    loose = put(subfiles_only(), "loose.dat");
    // Pass 0 checks that dev_mode survived destroy. Pass 1 sets it again while uninited.
    for (int set_again : {0, 1}) {
        SCOPED_TRACE(set_again ? "dev_mode set before init" : "after destroy");
        if (set_again)
            streamer_set_dev_mode(1);
        ASSERT_TRUE(streamer_get_state() & STREAMER_DEV_MODE);
        std::string out = reports_of([] { EXPECT_EQ(open_file(loose.c_str(), 0), nullptr); });
        // rfind with position 0 tests that the output starts with this prefix. The number after
        // the prefix is not checked.
        EXPECT_EQ(out.rfind("Warning [Streamer/streamer - ", 0), 0u) << out;
        EXPECT_NE(out.find("]:\nStreamer not ready to open_file, " + loose + "!"), std::string::npos) << out;
    }
    // Starts the rig again, so TearDown's rig_stop has a running streamer to stop.
    rig_start();
}

// A bad file in place of an open one leaves none open; a file the loader refuses never gets
// as far as the thread or the DSP.
TEST_F(StreamerControlTest, RefusedFileLeavesNothingOpen)
{
    ASSERT_EQ(streamer_open(put(audio_stream(3), "a.str").c_str()), 0);
    BuilderStream damaged = audio_stream(3);
    // Branch key 5 points at segment 7, but the file has only segments 0..2.
    damaged.segments[0].branches.emplace_back(5, 7);  // target beyond the segments
    std::string path = put(damaged, "bad.str");
    // The failed open also drops the file that was open before it. The state bits, slot 0 and play
    // all show that nothing is left.
    EXPECT_EQ(streamer_open(path.c_str()), -1);
    EXPECT_EQ(streamer_get_state() & (STREAMER_OPEN | STREAMER_HAS_AUDIO), 0u);
    EXPECT_FALSE(dsps_get_flags(0) & STREAM_ALLOCATED);
    EXPECT_EQ(reports_of(streamer_play), "Warning [Streamer/streamer - 286]:\nStream has no audio\n");
}

TEST_F(StreamerControlTest, StopRewindsAndVolumeStaysAcrossFiles)
{
    std::string path = put(audio_stream(4));
    ASSERT_EQ(streamer_open(path.c_str()), 0);
    // Stop puts the position back to 0 even from segment 2.
    streamer_set_position(2);
    streamer_stop();
    EXPECT_EQ(streamer_get_position(), 0);
    EXPECT_EQ(streamer_get_state() & STREAMER_PLAY, 0u);
    streamer_set_volume(0);
    // The volume of 0 outlives the reopen of the same file. It is set back to full afterwards.
    ASSERT_EQ(streamer_open(path.c_str()), 0);
    EXPECT_EQ(streamer_get_volume(), 0);
    streamer_set_volume(65535);
}

TEST(StreamerControlDeathTest, DevModeCannotChangeWithASubFileOpen)
{
    // The "threadsafe" style runs the statement in a freshly started child process, so the
    // streamer's thread runs there too.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    std::string dir = make_temp_dir("streamer-devmode");
    // The child opens a sub-file through open_file with dev_mode off. Switching dev_mode on must
    // then end the process through the fatal report; the brackets in the expected text are escaped
    // because it is a regex.
    EXPECT_EXIT(
        {
            // The mixer ended first: the fatal exit then runs the test double's destructors with
            // only the Streamer's own thread left, waiting on its event.
            scripted_sound_install(nullptr, 0);
            streamer_init();
            dsp_destroy();
            streamer_open(put_stream(dir, "t.str", build_stream(subfiles_only()).image).c_str());
            streamer_set_dev_mode(0);
            open_file("data.bin", 0);
            streamer_set_dev_mode(1);
        },
        ended_by_fatal_report,
        "Fatal \\[Streamer/streamer - 117\\]:\nCan't change dev_mode while stream files are open!");
}

}  // namespace
