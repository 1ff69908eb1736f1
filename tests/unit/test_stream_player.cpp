// test_stream_player.cpp -- the Stream Player's loop driven by messages and a clock the test holds
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "launchpad/player_mpris.h"
#include "launchpad/stream_player.h"
#include "launchpad/track_table.h"
#include "support/support.h"

namespace {

// The engine double records the calls that matter to the rotation; the clock is the test's.
std::vector<std::string> engine_calls;
uint32_t clock_now;

void record_set_dsp_param(int, uintptr_t) {}
int record_init()
{
    return 0;
}
void record_set_level(int) {}
void record_request_branch(int) {}
void record_stop()
{
    engine_calls.emplace_back("stop");
}
void record_close()
{
    engine_calls.emplace_back("close");
}
int open_result;              // what the engine double's open answers
uint32_t read_failures;       // the engine double's read failure count
uint32_t open_read_failures;  // failures each open adds (a header that cannot be read)
int record_open(const char* path)
{
    engine_calls.push_back(std::string("open ") + path);
    read_failures += open_read_failures;
    return open_result;
}
void record_jump(int key)
{
    engine_calls.push_back("jump " + std::to_string(key));
}
void record_play()
{
    engine_calls.emplace_back("play");
}
void record_destroy() {}
uint32_t read_clock()
{
    return clock_now;
}
uint32_t read_failure_count()
{
    return read_failures;
}

void record_pause()
{
    engine_calls.emplace_back("pause");
}

const PlayerEngine recording_engine = {
    record_set_dsp_param, record_init,        record_set_level, record_request_branch, record_stop,
    record_close,         record_open,        record_jump,      record_play,           record_destroy,
    read_clock,           read_failure_count, record_pause,
};

void alt_key(char key)
{
    player_window_proc(nullptr, WM_SYSKEYDOWN, UiWParam(key), UI_KEY_ALT_BIT);
}

class StreamPlayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A working folder with a "streams" folder in it, and no drive table of the user's.
        folder = make_temp_dir("player");
        ASSERT_FALSE(folder.empty());
        ASSERT_TRUE(make_folder(folder + "/streams"));
        ASSERT_EQ(chdir(folder.c_str()), 0);
        set_env("CORVANE_DRIVES", (folder + "/no-drive-table").c_str());

        player_set_engine(&recording_engine);
        open_result = 0;
        read_failures = 7;  // from earlier runs in the process
        open_read_failures = 0;
        player_state.engine_ready = 1;
        player_state.display_mode = 0;
        player_reset();
        engine_calls.clear();
        clock_now = 5000;
    }
    void TearDown() override
    {
        player_set_engine(nullptr);
    }

    // Runs passes at the given clock value.
    void pass_at(uint32_t now, int passes = 1)
    {
        clock_now = now;
        for (int i = 0; i < passes; i++)
            ASSERT_EQ(player_pass(), 1);
    }
    // The first pass moves from the placeholder row to row 1.
    void start()
    {
        pass_at(clock_now);
        ASSERT_EQ(player_state.current_track, 1);
        engine_calls.clear();
    }

    std::string folder;
    SavedWorkingFolder saved_cwd;
};

TEST_F(StreamPlayer, FirstPassOpensTheTitleTrackAndFormsItsLines)
{
    pass_at(1000);
    ASSERT_EQ(engine_calls.size(), 5u);
    EXPECT_EQ(engine_calls[0], "stop");
    EXPECT_EQ(engine_calls[1], "close");
    const std::string open = engine_calls[2];
    EXPECT_EQ(open.rfind("open ", 0), 0u);
    EXPECT_NE(open.find("\\streams\\hangar.str"), std::string::npos) << open;
    EXPECT_EQ(engine_calls[3], "jump -1");
    EXPECT_EQ(engine_calls[4], "play");
    EXPECT_STREQ(player_state.track_line, "Track: 01");
    EXPECT_STREQ(player_state.name_line, "Name: Corvane Title                           ");
    EXPECT_STREQ(player_state.game_line, "Game: CV1 ");
    EXPECT_STREQ(player_state.time_line, "Time Elapsed: 00:00");
}

TEST_F(StreamPlayer, TimeLimitsRotateRowsOneToNineWithTheFileOpenedOnce)
{
    uint32_t started = clock_now;
    pass_at(started);
    std::vector<std::string> expected = {"stop", "close", engine_calls[2], "jump -1", "play"};
    for (int row = 1; row <= LAST_TRACK; row++) {
        int limit = track_table[row].time_limit;
        // Just short of the limit nothing changes; at the limit the next pass moves on.
        pass_at(started + uint32_t(limit) * 1000 - 1, 2);
        ASSERT_EQ(player_state.current_track, row);
        pass_at(started + uint32_t(limit) * 1000, 2);
        int next = row == LAST_TRACK ? 1 : row + 1;
        ASSERT_EQ(player_state.current_track, next);
        EXPECT_EQ(player_state.name_line, "Name: " + std::string(track_table[next].name) +
                                              std::string(40 - strlen(track_table[next].name), ' '));
        expected.insert(expected.end(), {"stop", "jump " + std::to_string(track_table[next].cue), "play"});
        started += uint32_t(limit) * 1000;
    }
    EXPECT_EQ(engine_calls, expected);
}

TEST_F(StreamPlayer, PauseHoldsTheMusicAndTheClockAndPlayGoesOnWhereItHeld)
{
    uint32_t started = clock_now;
    start();
    int limit = track_table[1].time_limit;
    pass_at(started + 10000);
    player_play();  // already playing: nothing to do
    player_play_pause();
    player_pause();  // already held: nothing more
    EXPECT_EQ(player_state.paused, 1);
    // Held far past the track's time limit: the same track, the same time.
    pass_at(started + uint32_t(limit) * 1000 + 60000, 2);
    EXPECT_EQ(player_state.current_track, 1);
    EXPECT_STREQ(player_state.time_line, "Time Elapsed: 00:10");
    EXPECT_EQ(player_elapsed_ms(), 10000);
    player_play_pause();
    EXPECT_EQ(player_state.paused, 0);
    pass_at(clock_now + 5000);
    EXPECT_STREQ(player_state.time_line, "Time Elapsed: 00:15");
    EXPECT_EQ(engine_calls, (std::vector<std::string>{"pause", "play"}));
    // The limit counts only the time played.
    pass_at(clock_now + uint32_t(limit) * 1000 - 15000 - 1);
    EXPECT_EQ(player_state.current_track, 1);
    pass_at(clock_now + 1, 2);
    EXPECT_EQ(player_state.current_track, 2);
}

TEST_F(StreamPlayer, AnotherTrackEndsAPauseAndAFileWithoutAudioHoldsOnlyTheClock)
{
    start();
    player_pause();
    alt_key('K');
    pass_at(clock_now + 1000);
    EXPECT_EQ(player_state.current_track, 2);
    EXPECT_EQ(player_state.paused, 0);
    EXPECT_EQ(engine_calls.front(), "pause");
    EXPECT_EQ(engine_calls.back(), "play");

    // The engine refuses the file: nothing of it to hold, and no call that would warn about it.
    player_state.file_problem = "file is damaged";
    engine_calls.clear();
    player_play_pause();
    player_play_pause();
    EXPECT_TRUE(engine_calls.empty());
    EXPECT_EQ(player_state.paused, 0);
}

TEST_F(StreamPlayer, AltKeysStepThroughTheRotation)
{
    struct Case {
        int from;
        const char* keys;  // upper case: with Alt; lower case: the same key without Alt
        int to;
    };
    const Case cases[] = {
        {1, "K", 2},    {9, "K", 1},    {1, "J", 1},   {5, "J", 4},    {1, "KKK", 4},
        {8, "KKKK", 3}, {8, "KKKJ", 1}, {2, "JJJ", 1}, {3, "kjax", 3}, {3, "KX", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("from ") + std::to_string(c.from) + " keys " + c.keys);
        player_state.current_track = player_state.wanted_track = c.from;
        player_state.quit_requested = 0;
        engine_calls.clear();
        for (const char* k = c.keys; *k; k++) {
            if (*k >= 'a') {
                char upper = static_cast<char>(*k - 'a' + 'A');
                player_window_proc(nullptr, WM_SYSKEYDOWN, UiWParam(upper), 0);
                player_window_proc(nullptr, WM_KEYDOWN, UiWParam(upper), 0);
            } else {
                alt_key(*k);
            }
        }
        pass_at(clock_now + 10);
        EXPECT_EQ(player_state.current_track, c.to);
        // A track that stays is not restarted.
        EXPECT_EQ(engine_calls.empty(), c.from == c.to);
        EXPECT_EQ(player_state.display_mode, 0);
        EXPECT_EQ(player_state.quit_requested, std::strchr(c.keys, 'X') != nullptr);
    }
}

TEST_F(StreamPlayer, TimeLineShowsMinutesAndSecondsAcrossTheClockWrap)
{
    struct Case {
        uint32_t started, now;
        const char* line;
    };
    const Case cases[] = {
        {1000, 1000 + 75000, "Time Elapsed: 01:15"},
        {1000, 1000 + 74999, "Time Elapsed: 01:14"},
        {0xFFFFF000u, 0xFFFFF000u + 61000, "Time Elapsed: 01:01"},  // wraps past zero
        {1000, 1000 + 600000, "Time Elapsed: 10:00"},
    };
    for (const Case& c : cases) {
        player_reset();
        player_state.display_mode = 0;
        // Row 10 has no limit, so the time keeps counting.
        pass_at(c.started);
        player_state.wanted_track = player_state.current_track = 10;
        player_state.start_time = c.started;
        pass_at(c.now);
        EXPECT_STREQ(player_state.time_line, c.line);
    }
}

TEST_F(StreamPlayer, DisplayModeCyclesAndOutlivesAnOpening)
{
    start();
    alt_key('A');
    EXPECT_EQ(player_state.display_mode, 1);
    alt_key('A');
    EXPECT_EQ(player_state.display_mode, 0);
    alt_key('A');
    player_window_proc(nullptr, WM_CLOSE, 0, 0);
    EXPECT_EQ(player_state.quit_requested, 1);

    // The next opening starts over from the placeholder row on the page last shown.
    player_reset();
    EXPECT_EQ(player_state.display_mode, 1);
    EXPECT_EQ(player_state.current_track, 0);
    EXPECT_EQ(player_state.wanted_track, 0);
    EXPECT_EQ(player_state.quit_requested, 0);
    pass_at(clock_now);
    EXPECT_EQ(player_state.current_track, 1);
}

// A stream file that the engine refuses is not shown as playing: the window says why, in place
// of the name, for every track of that file, while the time, the rotation and the keys go on.
TEST_F(StreamPlayer, AFileThatCannotPlayIsShownWithItsReason)
{
    struct Case {
        const char* content;  // null: no file
        const char* line;
    };
    const Case cases[] = {
        {nullptr, "Cannot play hangar.str: file is missing"},
        {"", "Cannot play hangar.str: file is empty"},
        {"STRM but not much else", "Cannot play hangar.str: file is damaged"},
    };
    std::string file = folder + "/streams/hangar.str";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        unlink(file.c_str());
        if (c.content) {
            ASSERT_TRUE(write_file(file, c.content, strlen(c.content)));
        }
        player_reset();
        open_result = -1;
        std::string line = c.line + std::string(46 - strlen(c.line), ' ');
        pass_at(1000);
        EXPECT_STREQ(player_state.track_line, "Track: 01");
        EXPECT_EQ(player_state.name_line, line);
        pass_at(1000 + 162000, 2);  // row 1's limit: row 2 follows, from the same file
        EXPECT_EQ(player_state.current_track, 2);
        EXPECT_EQ(player_state.name_line, line);
        EXPECT_STREQ(player_state.time_line, "Time Elapsed: 00:00");
        alt_key('K');
        pass_at(1000 + 165000);
        EXPECT_EQ(player_state.current_track, 3);
        EXPECT_EQ(player_state.name_line, line);
        EXPECT_STREQ(player_state.time_line, "Time Elapsed: 00:00");
    }
    // A file that opens shows the track's name again.
    player_reset();
    open_result = 0;
    pass_at(1000);
    EXPECT_STREQ(player_state.name_line, "Name: Corvane Title                           ");
}

// Audio the engine cannot read (a disc taken out) plays as silence: the window says so in place of
// the name from the first failure on, while the time and the rotation go on; the next track plays
// under its own name. A file whose header cannot be read is told apart from a damaged one.
TEST_F(StreamPlayer, ATrackWhoseAudioCannotBeReadIsShownSo)
{
    const std::string unreadable = "Cannot play hangar.str: file cannot be read   ";
    const std::string title = "Name: Corvane Title                           ";
    pass_at(1000);
    EXPECT_EQ(player_state.name_line, title);
    pass_at(5000);
    EXPECT_EQ(player_state.name_line, title);
    read_failures++;
    pass_at(6000);
    EXPECT_EQ(player_state.name_line, unreadable);
    read_failures += 3;
    pass_at(9000);
    EXPECT_EQ(player_state.name_line, unreadable);
    EXPECT_STREQ(player_state.time_line, "Time Elapsed: 00:08");
    pass_at(1000 + 162000, 2);  // row 1's limit: row 2, the same file, plays under its name
    EXPECT_EQ(player_state.current_track, 2);
    EXPECT_STREQ(player_state.name_line, "Name: Arcade Theme                            ");

    // Another file whose header cannot be read: the engine refuses it and counts the read.
    player_state.wanted_track = 10;
    open_result = -1;
    open_read_failures = 1;
    pass_at(170000);
    EXPECT_EQ(player_state.current_track, 10);
    EXPECT_STREQ(player_state.name_line, "Cannot play aftermath.str: file cannot be read");
    EXPECT_EQ(player_state.title, std::string("Cannot play aftermath.str: file cannot be read"));
}

// What the desktop's player controls read of the track now playing: each Metadata entry as
// "type:value", by key.
std::map<std::string, std::string> published_metadata()
{
    BusValue value{};
    player_mpris_metadata(&value);
    std::map<std::string, std::string> entries;
    for (int i = 0; i < value.entry_count; i++) {
        const BusEntry& e = value.entries[i];
        const char* types = "bixsoa";
        std::string text = e.text ? e.text : std::to_string(e.number);
        entries[e.key] = std::string(1, types[e.type]) + ":" + text;
    }
    return entries;
}

TEST_F(StreamPlayer, MetadataOfATrackIsWhatTheStatusPageShows)
{
    struct Case {
        int row;
        bool file_plays;
        const char* title;   // null: no track yet
        const char* length;  // null: the row has no time limit
    };
    const Case cases[] = {
        {0, true, nullptr, nullptr},
        {1, true, "Corvane Title", "x:162000000"},
        {9, true, "Briefing End", "x:14000000"},
        {10, true, "Landing", nullptr},
        {39, true, "Funeral", nullptr},
        {1, false, "Cannot play hangar.str: file is missing", "x:162000000"},
        {19, false, "Cannot play engage.str: file is missing", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("row " + std::to_string(c.row));
        player_reset();
        open_result = c.file_plays ? 0 : -1;
        if (c.row != 0) {
            pass_at(1000);  // the placeholder moves on to row 1
            player_state.wanted_track = c.row;
            pass_at(1001);
            ASSERT_EQ(player_state.current_track, c.row);
        }
        std::map<std::string, std::string> expected;
        if (!c.title) {
            expected["mpris:trackid"] = "o:/org/mpris/MediaPlayer2/TrackList/NoTrack";
        } else {
            expected["mpris:trackid"] = "o:/org/corvane/StreamPlayer/track/" + std::to_string(c.row);
            expected["xesam:title"] = std::string("s:") + c.title;
            expected["xesam:album"] = "s:Corvane: Mivosa Saga Stream Player";
            expected["xesam:trackNumber"] = "i:" + std::to_string(c.row);
            if (c.length)
                expected["mpris:length"] = c.length;
        }
        EXPECT_EQ(published_metadata(), expected);
    }
}

// Stop and Quit from the desktop set the same flag as Alt+X, from inside the wait, where no
// message follows them: the pump ends the loop all the same.
TEST_F(StreamPlayer, AQuitAskedWithoutAMessageEndsTheLoop)
{
    start();
    EXPECT_EQ(player_pump_messages(), 0);
    player_quit();
    EXPECT_EQ(player_pump_messages(), 1);
}

// The loop sleeps until just past the next whole second of the track's time, when the clock line
// and the time limit next change.
TEST(PlayerWaitTest, SleepsUntilTheNextWholeSecond)
{
    struct Case {
        int32_t elapsed_ms;
        unsigned wait_ms;
    } cases[] = {{0, 1002}, {1, 1001}, {999, 3}, {1000, 1002}, {61500, 502}, {-40, 1002}};
    for (const Case& c : cases)
        EXPECT_EQ(player_wait_ms(c.elapsed_ms), c.wait_ms) << c.elapsed_ms;
}

}  // namespace
