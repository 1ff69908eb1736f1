// test_dspv.cpp -- voices: pan moves around the table's ring, gains, rate, master volume, misuse
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dsp/dsp_internal.h"
#include "support/support.h"

namespace {

// Voices are used without a started DSP; the pan table is built as dsp_init builds it.
class Voices : public ::testing::Test {
protected:
    // Every test here and every pan case (see the loop's SetUp call) starts with each voice
    // stopped, at volume 0, with pan position and index 0, and master volume full.
    void SetUp() override
    {
        build_pan_table();
        dsp_state.voice_count.store(DSP_MAX_VOICES);
        dsp_state.stream_count.store(DSP_MAX_STREAMS);
        dsp_state.master_volume.store(65535);
        for (int i = 0; i < DSP_MAX_VOICES; i++) {
            MixRecord& r = dsp_state.records[i];
            r.flags.store(0);
            r.volume = 0;
            r.pan_position = 0;
            r.pan_index = 0;
        }
    }
    static const MixRecord& voice(int i)
    {
        return dsp_state.records[i];
    }
};

// pan_position is the pan's top seven bits (0x4000 >> 9 = 32). pan_index moves from its last value
// the shorter way around a ring of 256. From 96 to position 0 it goes forward 32 to 128 instead of
// back 96. From 0 to position 120 it goes back 8 and wraps to 248.
TEST_F(Voices, PanMovesTheShortWayAroundTheRing)
{
    struct Move {
        int pan;
        int16_t position, index, left16, right16;
    };
    struct Case {
        const char* name;
        std::vector<Move> moves;
    };
    const Case cases[] = {
        {"a quarter turn: left only", {{0x4000, 32, 32, 32766, 0}}},
        {"half a turn keeps the plain direction, then the short way back flips the phase",
         {{0x4000, 32, 32, 32766, 0}, {0xC000, 96, 96, 0, -32767}, {0x0000, 0, 128, -32767, -32736}}},
        {"the seam from 127 to 0 is one step forward",
         {{0xFFFF, 127, 255, 31712, 32766}, {0x0000, 0, 0, 32766, 32735}}},
        {"the low nine bits are dropped", {{0x01FF, 0, 0, 32766, 32735}}},
        {"backwards past 0 wraps the index", {{0xF000, 120, 248, 24551, 32766}}},
    };
    for (const Case& c : cases) {
        // Resets voice 3 to index 0 so each case's moves start from the same place.
        SetUp();
        // Full volume, so the gains are the pan table's own values.
        dspv_set_volume(3, 65535);
        for (const Move& m : c.moves) {
            dspv_set_pan(3, m.pan);
            EXPECT_EQ(voice(3).pan_position, m.position) << c.name << " " << m.pan;
            EXPECT_EQ(voice(3).pan_index, m.index) << c.name << " " << m.pan;
            EXPECT_EQ(voice(3).left_gain16, m.left16) << c.name << " " << m.pan;
            EXPECT_EQ(voice(3).right_gain16, m.right16) << c.name << " " << m.pan;
            // The 8-bit gains are the 16-bit ones shifted down by 8.
            EXPECT_EQ(voice(3).left_gain8, m.left16 >> 8) << c.name;
            EXPECT_EQ(voice(3).right_gain8, m.right16 >> 8) << c.name;
        }
    }
}

TEST_F(Voices, GainsFollowVolumeAndMasterVolume)
{
    dspv_set_volume(0, 32768);
    EXPECT_EQ(voice(0).left_gain16, 16383);
    // Only the low 16 bits of the volume count, as with 0x10000 here, which is silent.
    dspv_set_volume(0, 0x10000);  // low 16 bits: silent, but still advancing when played
    EXPECT_EQ(voice(0).left_gain16, 0);
    EXPECT_EQ(voice(0).right_gain8, 0);

    dspv_set_volume(3, 65535);
    dspv_set_volume(4, 65535);
    dspv_play(3);
    // Master volume recomputes the gains of playing voices only.
    dsp_set_master_volume(0);
    EXPECT_EQ(voice(3).left_gain16, 0);      // playing: recomputed at once
    EXPECT_EQ(voice(4).left_gain16, 32766);  // stopped: keeps its gains
    dspv_set_pan(4, 0);
    EXPECT_EQ(voice(4).left_gain16, 0);  // until its pan or volume is set
    // Master volume is shared state, so it is put back to full.
    dsp_set_master_volume(65535);
}

TEST_F(Voices, RateBitsChannelsAndData)
{
    // step is 256 at 22050 Hz and scales with the rate: 11025 gives 128 and 44100 gives 512.
    const int rates[][2] = {{22050, 256}, {44100, 512}, {11025, 128}, {70000, 51}};
    for (const auto& r : rates) {
        dspv_set_rate(5, r[0]);
        EXPECT_EQ(voice(5).step, r[1]) << r[0];
    }
    dspv_set_bits(5, 16);
    dspv_set_channels(5, 2);
    EXPECT_EQ(dspv_get_flags(5), MIX_16BIT | MIX_STEREO);
    dspv_set_bits(5, 8);
    dspv_set_loop(5, 1);
    EXPECT_EQ(dspv_get_flags(5), MIX_STEREO | MIX_LOOP);
    dspv_clear_loop(5);
    dspv_set_channels(5, 1);
    EXPECT_EQ(dspv_get_flags(5), 0u);

    // A voice without loop that runs off its end reports the length and plays again after a
    // rewind.
    static const uint8_t data[4] = {1, 2, 3, 4};
    dspv_set_data(5, data, 4);
    dspv_set_rate(5, 22050);
    dspv_set_volume(5, 65535);
    dspv_play(5);
    // Eight output frames, more than the four data bytes, so the voice runs off its end.
    std::vector<uint8_t> region(8 * 4);
    mix_records(region.data(), static_cast<uint32_t>(region.size()));
    // The position stops at the data length, and playing is cleared.
    EXPECT_EQ(dspv_get_position(5), 4);
    EXPECT_FALSE(dspv_get_flags(5) & MIX_PLAYING);
    // After a rewind to 0 the voice plays through to the end again.
    dspv_set_position(5, 0);
    dspv_play(5);
    mix_records(region.data(), static_cast<uint32_t>(region.size()));
    EXPECT_EQ(dspv_get_position(5), 4);
}

TEST_F(Voices, PlayingWithoutDataReadsNothing)
{
    // A voice with no data at all.
    dsp_state.records[7].start = nullptr;
    dsp_state.records[7].end = nullptr;
    dsp_state.records[7].position.store(nullptr);
    dspv_play(7);
    std::vector<uint8_t> region(16);
    mix_records(region.data(), 16);
    // Mixing stops such a voice.
    EXPECT_FALSE(dspv_get_flags(7) & MIX_PLAYING);
}

using VoicesDeath = Voices;

TEST_F(VoicesDeath, MisuseIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        void (*misuse)();
        const char* message;
    };
    const Case cases[] = {
        {[] { dspv_play(32); }, "32 Invalid voice index!"},
        {[] { dspv_set_pan(-1, 0); }, "-1 Invalid voice index!"},
        {[] { dspv_set_loop(40, 1); }, "40 Invalid voice index!"},
        {[] { dspv_set_bits(0, 24); }, "24 is an unsupported bps!"},
        {[] { dspv_set_channels(0, 6); }, "6 is an unsupported number of channels!"},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(c.misuse(), ended_by_fatal_report, std::string("Fatal \\[dsp/dspv - .+\\]:\n") + c.message);
}

}  // namespace
