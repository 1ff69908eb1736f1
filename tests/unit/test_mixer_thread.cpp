// test_mixer_thread.cpp -- the mixer thread against the scripted sound device: device choice,
// buffer setup, chunk regions at the wrap, pacing, recovery and teardown
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dsp/dsp_internal.h"
#include "support/scripted_sound.h"
#include "support/support.h"

namespace {

// Capabilities the scripted device reports: a primary buffer that can be stereo and 16-bit.
// Devices that report only these pass the primary-format check.
const uint32_t ALL_CAPS = SND_CAPS_PRIMARYSTEREO | SND_CAPS_PRIMARY16BIT;
// Fields in order: display name, driver name, result of create, result of the level request,
// capabilities. The first two show up as "sound driver: Scripted [scripted]".
const ScriptedDevice GOOD = {"Scripted", "scripted", SND_OK, SND_OK, ALL_CAPS};
const ScriptedDevice REFUSES_LEVEL = {"Stubborn", "scripted", SND_OK, SNDERR_ALLOCATED, ALL_CAPS};
const ScriptedDevice CANNOT_CREATE = {"Absent", "scripted", SNDERR_NODRIVER, SND_OK, ALL_CAPS};
// Reports only a mono primary buffer. With the secondary parameter off, the mixer goes back to the
// secondary buffer and makes a second device choice.
const ScriptedDevice NO_16BIT_STEREO = {"Mono", "scripted", SND_OK, SND_OK, SND_CAPS_PRIMARYMONO};

// Keeps entries in log order. An entry shorter than the prefix compares unequal, so it is never
// picked.
std::vector<std::string> starting_with(const std::vector<std::string>& log, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& entry : log) {
        if (entry.compare(0, prefix.size(), prefix) == 0)
            found.push_back(entry);
    }
    return found;
}

// Overlapping matches count, because each search resumes one character after the last hit: "aa"
// occurs twice in "aaa".
size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}

// Installs a scripted device list and puts the global dsp state back to its defaults after each
// test.
class MixerThread : public ::testing::Test {
protected:
    void install(std::vector<ScriptedDevice> devices, bool secondary = true)
    {
        // The vector's array is passed to scripted_sound_install by pointer, so the fixture holds
        // it for the whole test.
        devices_ = std::move(devices);
        scripted_sound_install(devices_.data(), static_cast<int>(devices_.size()));
        // The secondary parameter picks the level asked of the device: the logs show "level 0 3"
        // with it on and "level 0 4" with it off.
        dsp_set_param(DSP_PARAM_SECONDARY, secondary ? 1 : 0);
    }
    void TearDown() override
    {
        // The gate is opened before dsp_destroy so a mixer thread held at it is not left waiting.
        scripted_sound_open_gate();
        dsp_destroy();
        scripted_sound_uninstall();
        // Resets the secondary parameter and master volume, which persist across tests.
        dsp_set_param(DSP_PARAM_SECONDARY, 1);
        dsp_set_master_volume(65535);
    }
    std::vector<ScriptedDevice> devices_;
};

// Runs body with the debug output captured.
template <typename Body>
std::string captured(Body body)
{
    // capture_debug_output takes a plain function and a context pointer. The captureless lambda
    // converts to that function and casts the context back to Body to call it.
    return capture_debug_output([](void* b) { (*static_cast<Body*>(b))(); }, &body);
}

// The format is 22050 Hz, 16-bit stereo: 4 bytes a frame and 88200 bytes a second. Priming writes
// 11760 bytes, and each later chunk writes 5880 bytes (1470 frames).
TEST_F(MixerThread, ChunksFollowThePrimingAndWrapAtTheBufferEnd)
{
    install({GOOD});
    scripted_sound_follow_writes(true);  // short leads: the thread cycles every 2 ms
    scripted_sound_close_gate(5);
    uint32_t passes = dsp_get_pass_count();
    std::string out = captured([] {
        dsp_init();
        dsp_init();  // started already: no second thread
        ASSERT_TRUE(scripted_sound_wait_at_gate(10000));
    });
    std::vector<std::string> log = scripted_sound_log();
    // Takes the first 13 entries, or the whole log if it is shorter, so a short log gives a
    // readable mismatch instead of an iterator past the end.
    std::vector<std::string> setup(log.begin(), log.size() > 13 ? log.begin() + 13 : log.end());
    // Play starts only after the priming lock and unlock. The first chunk after the position query
    // continues at 11760, where priming ended.
    EXPECT_EQ(setup,
              (std::vector<std::string>{"enumerate", "create 0", "level 0 3", "caps", "create_buffer primary",
                                        "set_format", "create_buffer 32768", "volume 0", "lock 0 11760 -> 11760",
                                        "unlock", "play looping", "position -> 11584", "lock 11760 5880 -> 5880"}));
    // 29400 + 5880 passes 32768, so that lock returns two regions: 32768 − 29400 = 3368 bytes at
    // the end and 2512 at the start. The next chunk starts at 2512.
    EXPECT_EQ(starting_with(log, "lock"),
              (std::vector<std::string>{"lock 0 11760 -> 11760", "lock 11760 5880 -> 5880", "lock 17640 5880 -> 5880",
                                        "lock 23520 5880 -> 5880", "lock 29400 5880 -> 3368+2512",
                                        "lock 2512 5880 -> 5880"}));
    // The second dsp_init made no second device choice.
    EXPECT_EQ(starting_with(log, "enumerate").size(), 1u);
    EXPECT_EQ(out, "sound driver: Scripted [scripted]\nsecondary buffer, size = 32768\n");
    EXPECT_EQ(dsp_get_pass_count() - passes, 6u);  // the sixth cycle waits at the gate

    scripted_sound_open_gate();
    dsp_destroy();
    log = scripted_sound_log();
    // Teardown releases the primary buffer, then the 32768-byte secondary buffer, then the device.
    std::vector<std::string> last(log.end() - 3, log.end());
    EXPECT_EQ(last, (std::vector<std::string>{"release_buffer primary", "release_buffer 32768", "release device 0"}));
    EXPECT_FALSE(dsp_get_state() & (DSP_STARTED | DSP_RUNNING));
}

TEST_F(MixerThread, SleepIsThePlayingTimeOfTheLead)
{
    struct Case {
        uint32_t write_position, play_cursor, sleep_ms;
    };
    // Each expected value is the lead (write position minus play cursor, plus 32768 when negative)
    // divided by 89, remainder dropped. For example, 2000 − 5000 + 32768 = 29768, and 29768 / 89
    // gives 334.
    const Case cases[] = {
        {11760, 0, 132},    // right after priming
        {2000, 5000, 334},  // the play cursor counts as one lap behind
        {17640, 11760, 66}, {5880, 5880, 0}, {0, 32764, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mixer_next_sleep(c.write_position, c.play_cursor, 32768), c.sleep_ms)
            << c.write_position << " " << c.play_cursor;
}

// The play cursor stands still at 0: each cycle measures a longer lead and sleeps longer.
TEST_F(MixerThread, CyclesSleepForTheMeasuredLead)
{
    // With the cursor fixed at 0, each chunk adds 5880 bytes to the lead the next cycle measures.
    install({GOOD});
    scripted_sound_set_cursor(0);
    scripted_sound_close_gate(3);
    captured([] {
        dsp_init();
        ASSERT_TRUE(scripted_sound_wait_at_gate(10000));
    });
    std::vector<std::string> log = scripted_sound_log();
    std::vector<double> ms = scripted_sound_log_ms();
    std::vector<double> play_and_positions;
    // Collects the time of "play looping" and of each position query. Consecutive gaps are the
    // sleeps between cycles.
    for (size_t i = 0; i < log.size(); i++) {
        if (log[i] == "play looping" || log[i].compare(0, 8, "position") == 0)
            play_and_positions.push_back(ms[i]);
    }
    ASSERT_EQ(play_and_positions.size(), 4u);
    // 66 ms first; then leads of 11760 and 17640 bytes: 132 and 198 ms. Sleeps never end early.
    const double sleeps[] = {66, 132, 198};
    for (int i = 0; i < 3; i++) {
        double gap = play_and_positions[i + 1] - play_and_positions[i];
        // The lower bound allows 1 ms of timer rounding. The upper bound leaves wide room for a
        // slow scheduler.
        EXPECT_GE(gap, sleeps[i] - 1) << i;
        EXPECT_LT(gap, sleeps[i] + 600) << i;
    }
}

// Builds the output buffer and mixer lock by hand, without the mixer thread, so mixer_write_chunk
// can be called from any write position.
TEST_F(MixerThread, WritePositionMovesByTheLockedRegions)
{
    install({GOOD});
    SndDevice* device = nullptr;
    ASSERT_EQ(snd_create(0, &device), SND_OK);
    // PCM, 2 channels, 22050 Hz, 88200 bytes a second, 4-byte frames, 16 bits: the same format the
    // thread sets up.
    SndFormat format = {SND_FORMAT_PCM, 2, 22050, 88200, 4, 16};
    SndBufferDesc desc = {SND_BUFFER_CTRLVOLUME, 32768, &format};
    ASSERT_EQ(snd_create_buffer(device, &desc, &dsp_state.output), SND_OK);
    dsp_state.output_size = 32768;
    dsp_state.mixer_lock = sync_lock_create();
    struct Case {
        uint32_t from;
        const char* lock;
        uint32_t to;
    };
    // 26880 + 5880 = 32760 fits without a wrap. From 32760 only 8 bytes remain, leaving 5872 at
    // the start. 26888 + 5880 lands exactly on 32768, which must become 0 rather than 32768.
    const Case cases[] = {
        {29400, "lock 29400 5880 -> 3368+2512", 2512},
        {26880, "lock 26880 5880 -> 5880", 32760},
        {32760, "lock 32760 5880 -> 8+5872", 5872},
        {26888, "lock 26888 5880 -> 5880", 0},  // ends exactly at the buffer's end
    };
    // One voice of distinct frames: the chunk that wraps holds it without a seam, the second
    // region going on where the first stopped.
    std::vector<int16_t> ramp;
    for (int k = 0; k < 1470; k++) {
        ramp.push_back(static_cast<int16_t>(2 * (1 + k)));
        ramp.push_back(static_cast<int16_t>(-2 * (1 + k)));
    }
    build_pan_table();
    // One voice and no streams, so only record 0 is mixed. Both counts are restored to their
    // maximums at the end.
    dsp_state.voice_count.store(1);
    dsp_state.stream_count.store(0);
    dsp_state.records[0].flags.store(0);
    // The length is in bytes: two per 16-bit sample.
    dspv_set_data(0, ramp.data(), static_cast<uint32_t>(ramp.size() * 2));
    dspv_set_bits(0, 16);
    dspv_set_channels(0, 2);
    dspv_set_rate(0, 22050);
    dspv_set_position(0, 0);
    dspv_set_volume(0, 65535);
    dspv_set_pan(0, 0);
    dspv_play(0);
    for (const Case& c : cases) {
        dsp_state.write_position = c.from;
        EXPECT_EQ(mixer_write_chunk(), SND_OK);
        EXPECT_EQ(starting_with(scripted_sound_log(), "lock").back(), c.lock);
        EXPECT_EQ(dsp_state.write_position, c.to) << c.from;
        // Only the wrapping chunk is checked sample by sample. Frames 842 and later (3368 / 4)
        // land at the buffer's start through the modulo.
        if (c.from == 29400) {
            std::vector<uint8_t> bytes = scripted_sound_secondary_bytes();
            for (uint32_t k = 0; k < 1470; k++) {
                int16_t frame[2];
                memcpy(frame, &bytes[(29400 + k * 4) % 32768], 4);
                // At volume 65535 and pan 0, each output sample is the input times the record's
                // 16-bit gain, shifted right by 16.
                ASSERT_EQ(frame[0], (ramp[2 * k] * dsp_state.records[0].left_gain16) >> 16) << k;
                ASSERT_EQ(frame[1], (ramp[2 * k + 1] * dsp_state.records[0].right_gain16) >> 16) << k;
            }
        }
    }
    dspv_stop(0);
    // dsp_state is global, so each field set by hand is put back for the tests that follow.
    dsp_state.voice_count.store(DSP_MAX_VOICES);
    dsp_state.stream_count.store(DSP_MAX_STREAMS);
    snd_release_buffer(dsp_state.output);
    snd_release_device(device);
    sync_lock_destroy(dsp_state.mixer_lock);
    dsp_state.mixer_lock = nullptr;
    dsp_state.output = nullptr;
    dsp_state.write_position = 0;
}

TEST_F(MixerThread, FailedLockRecoversWithRestoreAndPrimingAgain)
{
    install({GOOD});
    scripted_sound_follow_writes(true);
    // The third lock is the second chunk after priming, at 17640, so the failure comes after
    // playback has started.
    scripted_sound_fail("lock", 3, SNDERR_BUFFERLOST);
    scripted_sound_close_gate(4);
    std::string out = captured([] {
        dsp_init();
        ASSERT_TRUE(scripted_sound_wait_for("lock 17640 5880 -> fail", 10000));
        dsp_set_param(DSP_PARAM_WAKE, 0);  // ends the recovery wait early
        ASSERT_TRUE(scripted_sound_wait_at_gate(10000));
    });
    std::vector<std::string> log = scripted_sound_log();
    auto failed = std::find(log.begin(), log.end(), "lock 17640 5880 -> fail");
    ASSERT_NE(failed, log.end());
    // Recovery goes restore, priming again from 0, unlock, then play.
    std::vector<std::string> after(failed + 1, failed + 5);
    EXPECT_EQ(after, (std::vector<std::string>{"restore", "lock 0 11760 -> 11760", "unlock", "play looping"}));
    EXPECT_NE(out.find("Warning [dsp/mixer - "), std::string::npos);
    EXPECT_NE(out.find("]:\nFailed to Lock, The buffer memory has been lost and must be restored."), std::string::npos);
}

// A device that goes away for a while: one warning, a Restore a second until one succeeds, the
// failures between counted, priming again and one line for the return.
TEST_F(MixerThread, LostBuffersAreRestoredOnceASecondWithOneWarning)
{
    // The second position query fails. The first two restores also fail, and each failed restore
    // is followed by a failed priming lock.
    install({GOOD});
    scripted_sound_follow_writes(true);
    scripted_sound_fail("position", 2, SNDERR_BUFFERLOST);
    scripted_sound_fail("restore", 1, SNDERR_BUFFERLOST);
    scripted_sound_fail("restore", 2, SNDERR_BUFFERLOST);
    scripted_sound_close_gate(2);  // the first cycle after the return
    std::string out = captured([] {
        dsp_init();
        ASSERT_TRUE(scripted_sound_wait_at_gate(10000));
    });
    std::vector<std::string> log = scripted_sound_log();
    std::vector<double> ms = scripted_sound_log_ms();
    auto failed = std::find(log.begin(), log.end(), "position -> fail");
    ASSERT_NE(failed, log.end());
    std::vector<std::string> after(failed, log.end());
    EXPECT_EQ(after, (std::vector<std::string>{"position -> fail", "restore -> fail", "lock 0 11760 -> fail",
                                               "restore -> fail", "lock 0 11760 -> fail", "restore",
                                               "lock 0 11760 -> 11760", "unlock", "play looping"}));
    std::vector<double> restores;
    for (size_t i = 0; i < log.size(); i++) {
        if (log[i].compare(0, 7, "restore") == 0)
            restores.push_back(ms[i]);
    }
    // Three restores in all, the third succeeding. The 900 ms floor checks the once-a-second
    // pacing with some slack.
    ASSERT_EQ(restores.size(), 3u);
    EXPECT_GE(restores[1] - restores[0], 900);
    EXPECT_GE(restores[2] - restores[1], 900);
    // Five failures in a row still print a single warning. The rest are counted and reported with
    // the return line.
    EXPECT_EQ(occurrences(out, "Warning ["), 1u) << out;
    EXPECT_NE(out.find("]:\nFailed to get current position, The buffer memory has been lost and must be restored."),
              std::string::npos);
    EXPECT_EQ(dsp_state.outage_repeats.load(), 2u);
    EXPECT_EQ(occurrences(out, "sound device back after 3."), 1u) << out;
    EXPECT_NE(out.find(", 2 repeated warnings not shown\n"), std::string::npos) << out;
}

// No device at first, one a little later: the choice is made again once a second.
TEST_F(MixerThread, ADeviceMissingAtStartIsLookedForAgain)
{
    install({});
    std::string out = captured([this] {
        dsp_init();
        ASSERT_TRUE(scripted_sound_wait_for("enumerate", 10000));
        // Lets the first device choice fail before a device appears.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The array is stored in devices_ first, because scripted_sound_set_devices receives a
        // pointer to it.
        devices_ = {GOOD};
        scripted_sound_set_devices(devices_.data(), 1);
        // The first position is asked after the device's return is reported; play comes before it.
        ASSERT_TRUE(scripted_sound_wait_for("position", 10000));
    });
    // One enumeration found nothing. The next found the device.
    EXPECT_EQ(starting_with(scripted_sound_log(), "enumerate").size(), 2u);
    EXPECT_EQ(occurrences(out, "Failed to init directsound"), 1u) << out;
    EXPECT_EQ(occurrences(out, "sound device back after 1."), 1u) << out;
}

TEST_F(MixerThread, DestroyEndsTheRecoveryWaitAtOnce)
{
    install({GOOD});
    // The first lock is priming, so the thread enters its recovery wait before playing anything.
    scripted_sound_fail("lock", 1, SNDERR_BUFFERLOST);
    std::string out = captured([] {
        dsp_init();
        ASSERT_TRUE(scripted_sound_wait_for("lock 0 11760 -> fail", 10000));
        // Gives the thread time to reach the wait before dsp_destroy is timed.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        auto before = std::chrono::steady_clock::now();
        dsp_destroy();
        // The recovery wait lasts about a second in the tests above. A bound of 700 ms shows
        // dsp_destroy cut it short.
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(700));
    });
    std::vector<std::string> log = scripted_sound_log();
    // A single lock entry means no second priming after destroy.
    EXPECT_EQ(starting_with(log, "lock").size(), 1u);  // no second priming
    EXPECT_EQ(log.back(), "release device 0");
}

TEST_F(MixerThread, DeviceChoice)
{
    struct Case {
        const char* name;
        std::vector<ScriptedDevice> devices;
        bool secondary;
        const char* wait_for;  // log entry that shows the setup has run, or null when it ends
        std::vector<std::string> log_start;
        std::vector<std::string> printed;
        size_t driver_lines;  // one per successful device choice
    };
    const Case cases[] = {
        {"a device refusing the level is skipped",
         {REFUSES_LEVEL, GOOD},
         true,
         "lock 0",
         {"enumerate", "create 0", "level 0 3 -> fail", "release device 0", "create 1", "level 1 3", "caps",
          "create_buffer primary"},
         {"sound driver: Scripted [scripted]\n", "secondary buffer, size = 32768\n"},
         1},
        {"a device that cannot be created is skipped",
         {CANNOT_CREATE, GOOD},
         true,
         "lock 0",
         {"enumerate", "create 0 -> fail", "create 1", "level 1 3"},
         {"sound driver: Scripted [scripted]\n"},
         1},
        {"no 16-bit stereo primary buffer: secondary after all",
         {NO_16BIT_STEREO},
         false,
         "lock 0",
         {"enumerate", "create 0", "level 0 4", "caps", "enumerate", "release device 0", "create 0", "level 0 3",
          "create_buffer primary", "set_format", "create_buffer 32768"},
         {"]:\nsound driver doesn't support our primary buffer format, using secondary buffer",
          "secondary buffer, size = 32768\n"},
         2},
        {"a small primary buffer fails priming",
         {GOOD},
         false,
         "lock 0 11760 -> fail",
         {"enumerate", "create 0", "level 0 4", "caps", "create_buffer primary", "set_format", "buffer_caps",
          "volume 0", "lock 0 11760 -> fail"},
         {"primary buffer, size = 8192\n",
          "]:\nFailed to Lock, An invalid parameter was passed to the returning function."},
         1},
        {"no write-primary device and none at all: silent, no fatal end",
         {REFUSES_LEVEL},
         false,
         nullptr,
         {"enumerate", "create 0", "level 0 4 -> fail", "release device 0", "enumerate", "create 0",
          "level 0 3 -> fail", "release device 0"},
         {"]:\nFailed to find write primary driver, using secondary buffer", "Warning [dsp/mixer - ",
          "]:\nFailed to init directsound"},
         0},
        {"no device at all", {}, true, nullptr, {"enumerate"}, {"]:\nFailed to init directsound"}, 0},
    };
    for (const Case& c : cases) {
        install(c.devices, c.secondary);
        std::string out = captured([&c] {
            dsp_init();
            if (c.wait_for) {
                ASSERT_TRUE(scripted_sound_wait_for(c.wait_for, 10000)) << c.name;
            }
            dsp_destroy();
        });
        std::vector<std::string> log = scripted_sound_log();
        // Only the start of the log is compared, cut to the expected length. A shorter log stays
        // shorter and fails the comparison.
        log.resize(std::min(log.size(), c.log_start.size()));
        EXPECT_EQ(log, c.log_start) << c.name;
        for (const std::string& line : c.printed)
            EXPECT_NE(out.find(line), std::string::npos) << c.name << ": " << line << "\n" << out;
        EXPECT_EQ(occurrences(out, "sound driver: "), c.driver_lines) << c.name;
        EXPECT_EQ(out.find("Fatal"), std::string::npos) << c.name;
        // install runs once per case, so each case removes its own devices. TearDown runs only
        // once at the end.
        scripted_sound_uninstall();
    }
}

TEST_F(MixerThread, WithoutADeviceStreamSlotsStillWork)
{
    install({});
    // With no device, the thread's failure must leave the stream calls usable.
    std::string out = captured([] {
        dsp_init();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        dsps_alloc(0, 4000, 22050, 16, 2);
        uint8_t* region = nullptr;
        uint32_t length = 0;
        dsps_lock(0, 1000, &region, &length);
        ASSERT_EQ(length, 1000u);
        dsps_unlock(0);
        dsps_play(0);
        // After 1000 of the 4000 bytes were written, 3000 remain free.
        EXPECT_EQ(dsps_get_space(0), 3000u);
        dsps_stop(0);
        dsps_free(0);
        dsp_destroy();
    });
    EXPECT_NE(out.find("Failed to init directsound"), std::string::npos);
    // A failed start clears the started flag once the thread is gone.
    EXPECT_FALSE(dsp_get_state() & DSP_STARTED);
}

TEST_F(MixerThread, MasterVolumeSetsThePrimaryBuffersVolume)
{
    // The pairs show the scale: 65535 gives 0, 32768 gives −5000, and 0 gives −10000.
    const std::pair<int, const char*> cases[] = {{65535, "volume 0"}, {32768, "volume -5000"}, {0, "volume -10000"}};
    for (const auto& c : cases) {
        install({GOOD});
        dsp_set_master_volume(c.first);
        captured([] {
            dsp_init();
            ASSERT_TRUE(scripted_sound_wait_for("lock 0", 10000));
            dsp_destroy();
        });
        // Exactly one volume request is made per start, with the value set before dsp_init.
        EXPECT_EQ(starting_with(scripted_sound_log(), "volume"), std::vector<std::string>{c.second});
        scripted_sound_uninstall();
    }
}

}  // namespace
