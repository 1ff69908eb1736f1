// test_dsps.cpp -- stream slots: ring accounting against the mixer's movement, set-up, volume,
// and the fatal reports of misuse
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dsp/dsp_internal.h"
#include "support/support.h"

namespace {

// Slots are used without a started DSP: the mixer's movement is made here with mix_records.
class StreamSlots : public ::testing::Test {
protected:
    // Sets both counts to their maxima so every voice and stream index is valid; the death test
    // relies on index 2 being out of range, and CountsStayWhileASlotIsAllocated expects these
    // values to survive.
    void SetUp() override
    {
        dsp_state.voice_count.store(DSP_MAX_VOICES);
        dsp_state.stream_count.store(DSP_MAX_STREAMS);
    }
    // Also called by hand between table cases. The flags are read once, so a slot left both locked
    // and allocated is unlocked and then freed in that order. A slot with neither flag is left
    // alone, so a second call after the test's own call does nothing.
    void TearDown() override
    {
        for (int i = 0; i < DSP_MAX_STREAMS; i++) {
            uint32_t flags = dsps_get_flags(i);
            if (flags & STREAM_LOCKED)
                dsps_unlock(i);
            if (flags & STREAM_ALLOCATED)
                dsps_free(i);
        }
    }
    // Stream records follow the DSP_MAX_VOICES voice records in dsp_state.records, so slot n's
    // record is at DSP_MAX_VOICES + n.
    static MixRecord& record(int slot)
    {
        return dsp_state.records[DSP_MAX_VOICES + slot];
    }
    // The mixer's read position as a byte distance from the start of the slot's ring.
    static uint32_t mixer_offset(int slot)
    {
        return static_cast<uint32_t>(record(slot).position.load() - dsp_state.slots[slot].buffer);
    }
};

// Each output frame is 4 bytes, two 16-bit samples. At 22050 Hz, 8-bit mono, each mixed frame
// consumes one ring byte.
void mix_frames(uint32_t frames)
{
    std::vector<uint8_t> region(frames * 4);
    mix_records(region.data(), frames * 4);
}

TEST_F(StreamSlots, Accounting)
{
    // Each step performs one operation and then checks a and b against the slot's state. MIX
    // checks nothing.
    enum Op { LOCK, UNLOCK, SPACE, MIX, PLAY, STOP, RESET };
    // arg is the length asked of LOCK or the number of frames for MIX.
    struct Step {
        Op op;
        uint32_t arg;
        // LOCK: region offset and length; UNLOCK: write offset and fill; SPACE: result and fill;
        // PLAY, STOP, RESET: the mixer's offset in the ring.
        int64_t a, b;
    };
    // Each case starts from a freshly allocated slot 0 and runs its steps in order.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        uint32_t underruns = 0;  // counted by the DSP for the whole case
    };
    // An 8-bit mono ring of 1000 bytes at 22050 Hz: each mixed frame consumes one byte.
    const Case cases[] = {
        {"a region stops at the ring's end",
         {{LOCK, 800, 0, 800},
          {UNLOCK, 0, 800, 800},
          {LOCK, 500, 800, 200},
          {UNLOCK, 0, 0, 1000},
          {LOCK, 100, 0, 100},
          {UNLOCK, 0, 100, 1100}}},
        {"a commit ending at the end wraps the write offset", {{LOCK, 1000, 0, 1000}, {UNLOCK, 0, 0, 1000}}},
        {"space is the size less what is committed",
         {{SPACE, 0, 1000, 0}, {LOCK, 300, 0, 300}, {UNLOCK, 0, 300, 300}, {SPACE, 0, 700, 300}}},
        {"consumption wraps with the ring",
         {{LOCK, 1000, 0, 1000},
          {UNLOCK, 0, 0, 1000},
          {PLAY, 0, 0, 0},
          {MIX, 900, 0, 0},
          {SPACE, 0, 900, 100},
          {LOCK, 500, 0, 500},
          {UNLOCK, 0, 500, 600},
          {MIX, 200, 0, 0},
          {SPACE, 0, 600, 400}}},
        {"an underrun reports once more than the size, then the size",
         {{LOCK, 100, 0, 100},
          {UNLOCK, 0, 100, 100},
          {PLAY, 0, 0, 0},
          {MIX, 300, 0, 0},
          {SPACE, 0, 1200, -200},
          {SPACE, 0, 1000, 0}},
         1},
        {"play after stop resumes at the last observed offset",
         {{LOCK, 1000, 0, 1000},
          {UNLOCK, 0, 0, 1000},
          {PLAY, 0, 0, 0},
          {MIX, 300, 0, 0},
          {SPACE, 0, 300, 700},
          {MIX, 200, 0, 0},
          {STOP, 0, 500, 0},
          {PLAY, 0, 300, 0}}},
        {"reset rewinds everything",
         {{LOCK, 600, 0, 600},
          {UNLOCK, 0, 600, 600},
          {PLAY, 0, 0, 0},
          {MIX, 250, 0, 0},
          {STOP, 0, 250, 0},
          {RESET, 0, 0, 0},
          {SPACE, 0, 1000, 0},
          {LOCK, 10, 0, 10}}},
    };
    // Space is the size less fill, and get_space lowers fill by what the mixer has read since it
    // last looked. In "consumption wraps with the ring", 1000 bytes are committed and 900 frames
    // mixed, giving space 900 and fill 100. Committing 500 makes fill 600. Mixing 200 takes the
    // mixer from 900 across the end to 100, giving space 600 and fill 400.
    for (const Case& c : cases) {
        // The underrun counter is global and never reset here, so only the rise during the case is
        // compared.
        const uint32_t underruns_before = dsp_get_underrun_count();
        // Slot 0 is free here because the TearDown at the end of the previous case freed it.
        dsps_alloc(0, 1000, 22050, 8, 1);
        // The ring's address is taken after the alloc so that LOCK regions can be checked as
        // offsets into it.
        uint8_t* ring = dsp_state.slots[0].buffer;
        for (size_t i = 0; i < c.steps.size(); i++) {
            const Step& s = c.steps[i];
            std::string where = std::string(c.name) + ", step " + std::to_string(i);
            switch (s.op) {
            case LOCK: {
                uint8_t* region = nullptr;
                uint32_t length = 0;
                dsps_lock(0, s.arg, &region, &length);
                // The region's offset in the ring. A region never crosses the end, so a 500-byte
                // request at offset 800 gets 200 bytes.
                EXPECT_EQ(region - ring, s.a) << where;
                EXPECT_EQ(length, s.b) << where;
                break;
            }
            case UNLOCK:
                dsps_unlock(0);
                // write_offset is where the next lock starts. A commit that reaches the end sets
                // it back to 0.
                EXPECT_EQ(dsp_state.slots[0].write_offset, s.a) << where;
                EXPECT_EQ(dsp_state.slots[0].fill, s.b) << where;
                break;
            case SPACE:
                // get_space is what updates fill, so fill is checked after the call. In the
                // underrun case, 100 committed against 300 consumed gives fill -200 and space 1200
                // once, then 1000.
                EXPECT_EQ(dsps_get_space(0), s.a) << where;
                EXPECT_EQ(dsp_state.slots[0].fill, s.b) << where;
                break;
            case MIX:
                mix_frames(s.arg);
                break;
            case PLAY:
                dsps_play(0);
                // PLAY resumes where get_space last saw the mixer. In the play-after-stop case the
                // mixer stopped at 500, but the last observation was at 300.
                EXPECT_EQ(mixer_offset(0), s.a) << where;
                break;
            case STOP:
                dsps_stop(0);
                EXPECT_EQ(mixer_offset(0), s.a) << where;
                break;
            case RESET:
                // After a reset the mixer is at 0, the whole ring is free, and the next lock
                // starts at offset 0.
                dsps_reset(0);
                EXPECT_EQ(mixer_offset(0), s.a) << where;
                break;
            }
        }
        // The underrun case runs 200 frames past the committed data yet expects exactly one
        // underrun.
        EXPECT_EQ(dsp_get_underrun_count() - underruns_before, c.underruns) << c.name;
        // Freeing here lets the next case's dsps_alloc(0, ...) succeed; allocating a slot twice is
        // fatal.
        TearDown();
    }
}

// Commits bytes as the Streamer queues a segment: a region at a time, the second at the ring's start.
void queue(const std::vector<uint8_t>& bytes)
{
    // Counts the bytes of the segment committed so far.
    size_t at = 0;
    while (at < bytes.size()) {
        uint8_t* region = nullptr;
        uint32_t granted = 0;
        // Asks for everything left. When the region stops at the ring's end, granted is smaller
        // and the loop takes a second region from the ring's start.
        dsps_lock(0, static_cast<uint32_t>(bytes.size() - at), &region, &granted);
        memcpy(region, bytes.data() + at, granted);
        at += granted;
        // Each region is committed before the next lock, since locking twice is fatal.
        dsps_unlock(0);
    }
}

// A ring that is not a whole number of frames: the producer and the mixer must wrap at the same
// place, or 16-bit and stereo audio shifts by the left-over bytes on every lap.
TEST_F(StreamSlots, RingOfAnySizePlaysTheRampLapAfterLap)
{
    // frame is the byte size of one frame: bits / 8 times channels.
    struct Format {
        int bits, channels;
        uint32_t frame;
    };
    const Format formats[] = {{8, 1, 1}, {8, 2, 2}, {16, 1, 2}, {16, 2, 4}};
    // 5 laps of a 7-frame ring: 35 frames are mixed, each checked.
    const uint32_t ring_frames = 7, laps = 5;
    for (const Format& f : formats) {
        // 1 or 3 extra bytes leave the ring short of a whole number of frames for every format
        // except 8-bit mono.
        for (uint32_t extra : {0u, 1u, 3u}) {
            SCOPED_TRACE(std::to_string(f.bits) + "-bit, " + std::to_string(f.channels) + " channels, ring of " +
                         std::to_string(ring_frames) + " frames + " + std::to_string(extra) + " bytes");
            // For 16-bit stereo with 3 extra bytes, the ring is 7 * 4 + 3 = 31 bytes.
            dsps_alloc(0, ring_frames * f.frame + extra, 22050, f.bits, f.channels);
            dsps_play(0);
            // Frame k of the ramp: k + 1 (8-bit) or 700 * (k + 1) (16-bit), the right channel negated.
            auto sample = [&](uint32_t k, int side) { return (f.bits == 16 ? 700 : 1) * int(k + 1) * (side ? -1 : 1); };
            // Counts frames committed. It runs ahead of k, the frame being mixed.
            uint32_t queued = 0;
            for (uint32_t k = 0; k < ring_frames * laps; k++) {
                // One frame at a time while it fits with a byte to spare, as the Streamer fills.
                while (f.frame < dsps_get_space(0)) {
                    std::vector<uint8_t> bytes;
                    for (int side = 0; side < f.channels; side++) {
                        // 16-bit samples are stored low byte first.
                        int v = sample(queued, side);
                        bytes.push_back(static_cast<uint8_t>(v));
                        if (f.bits == 16)
                            bytes.push_back(static_cast<uint8_t>(v >> 8));
                    }
                    queue(bytes);
                    queued++;
                }
                int16_t out[2];
                // Mixes exactly one output frame, 4 bytes.
                mix_records(reinterpret_cast<uint8_t*>(out), sizeof out);
                for (int side = 0; side < 2; side++) {
                    // A mono source is expected on both output channels.
                    int v = sample(k, f.channels == 2 ? side : 0);
                    // Full gain applied. For 16-bit frame 0: 700 * 32767 >> 16 = 349. 8-bit bytes
                    // are read as signed: the right channel's -1, stored as 0xFF, is expected as
                    // -127.
                    int expected = f.bits == 16 ? (v * 32767) >> 16 : v * 127;
                    // ASSERT stops at the first wrong frame, so a shifted lap reports once instead
                    // of on every later frame.
                    ASSERT_EQ(out[side], expected) << "frame " << k << ", channel " << side;
                }
            }
            // Frees slot 0 so the next format can allocate it.
            TearDown();
        }
    }
}

TEST_F(StreamSlots, AllocSetsUpTheRecordByFormat)
{
    struct Case {
        int rate, bits, channels;
        uint32_t flags;
        uint16_t step;
    };
    // step is rate * 256 / 22050, truncated: 8000 Hz gives 2048000 / 22050 = 92. In flags, 16-bit
    // adds 8 and stereo adds 16 to the 5 every case has. The last case's unsupported bits and
    // channels get the 8-bit mono values.
    const Case cases[] = {
        {22050, 8, 1, 5, 256},  {22050, 16, 2, 29, 256}, {11025, 16, 1, 13, 128},
        {44100, 8, 2, 21, 512}, {8000, 12, 3, 5, 92},  // other bits and channels: 8-bit mono
    };
    for (const Case& c : cases) {
        dsps_alloc(1, 4000, c.rate, c.bits, c.channels);
        const MixRecord& r = record(1);
        EXPECT_EQ(r.flags.load(), c.flags) << c.rate;
        EXPECT_EQ(r.step, c.step) << c.rate;
        // The record spans the 4000-byte buffer exactly and starts reading at its beginning.
        EXPECT_EQ(r.start, dsp_state.slots[1].buffer);
        EXPECT_EQ(r.end, dsp_state.slots[1].buffer + 4000);
        EXPECT_EQ(r.position.load(), r.start);
        // A new slot starts at full gain.
        EXPECT_EQ(r.left_gain16, 32767);
        EXPECT_EQ(r.right_gain8, 127);
        EXPECT_EQ(dsps_get_flags(1), STREAM_ALLOCATED);
        EXPECT_EQ(dsp_state.allocated_streams.load(), 1);
        // Freeing clears the flags and the count, and lets the next case allocate slot 1 again.
        dsps_free(1);
        EXPECT_EQ(dsps_get_flags(1), 0u);
        EXPECT_EQ(dsp_state.allocated_streams.load(), 0);
    }
}

TEST_F(StreamSlots, VolumeSetsBothGains)
{
    // Truncating division: 32768 gives 16383.
    const int volumes[][3] = {{65535, 32767, 127}, {32768, 16383, 63}, {0, 0, 0}, {0x1FFFF, 32767, 127}};
    // A stream has no pan, so each volume sets the left and right gains to the same value.
    dsps_alloc(0, 400, 22050, 16, 2);
    for (const auto& v : volumes) {
        dsps_set_volume(0, v[0]);
        EXPECT_EQ(record(0).left_gain16, v[1]) << v[0];
        EXPECT_EQ(record(0).right_gain16, v[1]) << v[0];
        EXPECT_EQ(record(0).left_gain8, v[2]) << v[0];
        EXPECT_EQ(record(0).right_gain8, v[2]) << v[0];
    }
}

TEST_F(StreamSlots, CountsStayWhileASlotIsAllocated)
{
    dsps_alloc(0, 400, 22050, 16, 2);
    // Runs the lambda and returns what it reported as debug output; neither refusal is fatal.
    std::string out = capture_debug_output(
        [](void*) {
            dsp_set_voice_count(3);
            dsp_set_stream_count(1);
        },
        nullptr);
    // Both refusals give the "voices are in use" wording, the stream one included.
    EXPECT_NE(out.find("]:\ncan't change voice count while voices are in use"), std::string::npos);
    EXPECT_NE(out.find("]:\ncan't change stream count while voices are in use"), std::string::npos);
    // The counts are still the maxima SetUp stored.
    EXPECT_EQ(dsp_get_voice_count(), 32);
    EXPECT_EQ(dsp_get_stream_count(), 2);
}

using StreamSlotsDeath = StreamSlots;

TEST_F(StreamSlotsDeath, MisuseIsFatal)
{
    // The threadsafe style runs each death test in a fresh run of the test binary instead of a
    // plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        // Captureless lambdas convert to this function pointer.
        void (*misuse)();
        const char* message;
    };
    const Case cases[] = {
        {[] { dsps_get_flags(2); }, "invalid stream index"},
        {[] { dsps_alloc(-1, 100, 22050, 8, 1); }, "invalid stream index"},
        {[] {
             dsps_alloc(0, 100, 22050, 8, 1);
             dsps_alloc(0, 100, 22050, 8, 1);
         },
         "stream already allocated!"},
        {[] { dsps_free(0); }, "stream is not allocated!"},
        {[] { dsps_get_space(0); }, "stream is not ready!"},
        {[] {
             dsps_alloc(0, 100, 22050, 8, 1);
             dsps_play(0);
             // Resetting while playing is fatal; the accounting test resets only after a stop.
             dsps_reset(0);
         },
         "stream is playing!"},
        {[] {
             dsps_alloc(0, 100, 22050, 8, 1);
             dsps_play(0);
             dsps_play(0);
         },
         "stream is already playing!"},
        {[] {
             dsps_alloc(0, 100, 22050, 8, 1);
             dsps_stop(0);
         },
         "stream isnt playing!"},
        {[] {
             uint8_t* p;
             uint32_t n;
             dsps_alloc(0, 100, 22050, 8, 1);
             dsps_lock(0, 10, &p, &n);
             dsps_lock(0, 10, &p, &n);
         },
         "stream is already locked!"},
        {[] {
             dsps_alloc(0, 100, 22050, 8, 1);
             dsps_unlock(0);
         },
         "stream isn't locked!"},
    };
    // Each misuse must end the child through a fatal report whose text matches this pattern: the
    // dsp/dsps tag, any detail, then the message on the next line.
    for (const Case& c : cases)
        EXPECT_EXIT(c.misuse(), ended_by_fatal_report, std::string("Fatal \\[dsp/dsps - .+\\]:\n") + c.message);
}

}  // namespace
