// test_mix.cpp -- the inner mixing loop against the plain per-frame rule, and its telling cases
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "dsp/dsp_internal.h"

namespace {

// A record's data in a heap block of exactly its length, so that the sanitizer sees any read
// outside start..end.
struct Source {
    std::unique_ptr<uint8_t[]> bytes;
    // Length in bytes; 0 means empty data, with end equal to start.
    uint32_t length;
};

// One record's starting values; the 8-bit gains act on 8-bit data and the 16-bit gains on 16-bit
// data.
struct RecordSetup {
    uint32_t flags;
    uint16_t step;
    int8_t left8, right8;
    int16_t left16, right16;
    uint16_t fraction;
    int position;  // byte offset from start; may lie outside the data
};

// The rule, output frame by output frame, on a plain copy of a record.
struct Plain {
    uint32_t flags;
    // Addresses are kept as integers so positions outside the data can be compared without forming
    // out-of-range pointers; the rule turns one into a pointer only after checking a whole frame
    // lies inside.
    uintptr_t pos, start, end;
    uint32_t frac, step;
    int32_t l8, r8, l16, r16;
};

int32_t clamp16(int32_t v)
{
    return v < -32768 ? -32768 : v > 32767 ? 32767 : v;
}

// Records are summed in index order into a zeroed output; a record stopped midway contributes
// nothing to the remaining frames.
void plain_mix(std::vector<Plain>& records, int16_t* out, uint32_t frames)
{
    std::fill(out, out + frames * 2, 0);
    for (Plain& r : records) {
        if (!(r.flags & MIX_PLAYING))
            continue;
        bool is16 = r.flags & MIX_16BIT, stereo = r.flags & MIX_STEREO;
        // Frame size in bytes: 1 for 8-bit mono, 2 for 8-bit stereo or 16-bit mono, 4 for 16-bit
        // stereo.
        uint32_t fs = (is16 ? 2 : 1) * (stereo ? 2 : 1);
        int32_t cl = 0, cr = 0;
        bool fetch = true;
        for (uint32_t i = 0; i < frames; i++) {
            if (fetch) {
                // A whole frame must fit before end: 16-bit stereo with 3 bytes left is outside.
                bool inside = r.pos >= r.start && r.pos < r.end && r.end - r.pos >= fs;
                if (!inside) {
                    // Looping restarts only if the data holds at least one whole frame; otherwise
                    // the record is stopped and its position stays where it ran out.
                    if ((r.flags & MIX_LOOP) && r.end - r.start >= fs) {
                        r.pos = r.start;
                    } else {
                        r.flags &= ~MIX_PLAYING;
                        break;
                    }
                }
                const uint8_t* p = reinterpret_cast<const uint8_t*>(r.pos);
                if (is16) {
                    int16_t sl, sr;
                    memcpy(&sl, p, 2);
                    // Mono reads the same sample for both channels.
                    memcpy(&sr, p + (stereo ? 2 : 0), 2);
                    // 16-bit samples are scaled by gain/65536 and floored: 32767 at gain 32767
                    // gives 16383, and -32768 gives -16384.
                    cl = static_cast<int32_t>(floor(sl * static_cast<double>(r.l16) / 65536.0));
                    cr = static_cast<int32_t>(floor(sr * static_cast<double>(r.r16) / 65536.0));
                } else {
                    // 8-bit samples are multiplied by the gain unscaled: 0x80 is -128, times 127
                    // gives -16256.
                    cl = static_cast<int8_t>(p[0]) * r.l8;
                    cr = static_cast<int8_t>(p[stereo ? 1 : 0]) * r.r8;
                }
            }
            // The clamp follows each record's addition, so the order of records changes a
            // saturated result.
            out[2 * i] = static_cast<int16_t>(clamp16(out[2 * i] + cl));
            out[2 * i + 1] = static_cast<int16_t>(clamp16(out[2 * i + 1] + cr));
            // Step and fraction are 8.8 fixed point: the low 8 bits stay as fraction and the high
            // bits count whole frames to advance, with the sum kept to 16 bits.
            uint32_t t = (r.frac + r.step) & 0xFFFF;
            r.frac = t & 255;
            r.pos += (t >> 8) * fs;
            // A new frame is read only after a whole-frame advance; step 128 from fraction 0 gives
            // t=128 then 256, so each frame is held for two outputs.
            fetch = t >= 256;
        }
    }
}

class Mix : public ::testing::Test {
protected:
    // Every record is stopped and both counts zeroed so nothing from an earlier test is mixed.
    void SetUp() override
    {
        for (MixRecord& r : dsp_state.records)
            r.flags.store(0);
        dsp_state.voice_count.store(0);
        dsp_state.stream_count.store(0);
    }
    void TearDown() override
    {
        // Clearing again stops any record still pointing into sources freed at the end of the
        // test.
        SetUp();
    }

    // Sources become records 0.. in order; the counts cover exactly them.
    void load(const std::vector<Source>& sources, const std::vector<RecordSetup>& setups)
    {
        for (size_t i = 0; i < setups.size(); i++) {
            MixRecord& r = dsp_state.records[i];
            const RecordSetup& s = setups[i];
            const uint8_t* start = sources[i].bytes.get();
            r.flags.store(s.flags);
            r.start = start;
            r.end = start + sources[i].length;
            // The offset is added as an integer so positions before start or past end can be set
            // up.
            r.position.store(reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(start) + s.position));
            r.fraction = s.fraction;
            r.step = s.step;
            r.left_gain8 = s.left8;
            r.right_gain8 = s.right8;
            r.left_gain16 = s.left16;
            r.right_gain16 = s.right16;
        }
        // Only the voice count is set; the stream count stays zero from SetUp.
        dsp_state.voice_count.store(static_cast<int>(setups.size()));
    }

    // The snapshot is taken before any mixing, then advanced by plain_mix in step with the mixer
    // region after region.
    static std::vector<Plain> plain_copy(size_t count)
    {
        std::vector<Plain> plain;
        for (size_t i = 0; i < count; i++) {
            const MixRecord& r = dsp_state.records[i];
            plain.push_back({r.flags.load(), reinterpret_cast<uintptr_t>(r.position.load()),
                             reinterpret_cast<uintptr_t>(r.start), reinterpret_cast<uintptr_t>(r.end), r.fraction,
                             r.step, r.left_gain8, r.right_gain8, r.left_gain16, r.right_gain16});
        }
        return plain;
    }
};

Source source_of(const std::vector<uint8_t>& bytes)
{
    // Empty data still gets a 1-byte block so start is a real address, while the length of 0 makes
    // end equal start.
    Source s{std::unique_ptr<uint8_t[]>(new uint8_t[bytes.empty() ? 1 : bytes.size()]),
             static_cast<uint32_t>(bytes.size())};
    std::copy(bytes.begin(), bytes.end(), s.bytes.get());
    return s;
}

// Each sample becomes two bytes, low byte first.
std::vector<uint8_t> le16(std::initializer_list<int> samples)
{
    std::vector<uint8_t> bytes;
    for (int s : samples) {
        bytes.push_back(static_cast<uint8_t>(s & 0xFF));
        bytes.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
    }
    return bytes;
}

std::vector<int16_t> mixed(uint32_t frames)
{
    // The output is prefilled with 0x5555 so any frame the mixer leaves unwritten shows up;
    // frames*4 is the byte count for two 16-bit channels.
    std::vector<int16_t> out(frames * 2, 0x5555);
    mix_records(reinterpret_cast<uint8_t*>(out.data()), frames * 4);
    return out;
}

constexpr uint32_t P = MIX_PLAYING;

TEST_F(Mix, TellingCases)
{
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> data;
        std::vector<RecordSetup> records;
        uint32_t frames;
        std::vector<int16_t> expected;  // left, right per frame
    };
    const int16_t A = 10, B = 20;  // 8-bit samples at gain 1 give their own value
    // In the three-record case each 0x80 sample times -128 gives 16384, so the running sum reaches
    // 32767 and stays there instead of wrapping negative; with step 512 two frames pass per
    // output, so 1, 3, 5 are heard before the data runs out.
    const Case cases[] = {
        {"16-bit full scale halves",
         {le16({32767})},
         {{P | MIX_16BIT | MIX_LOOP, 256, 0, 0, 32767, 32767, 0, 0}},
         2,
         {16383, 16383, 16383, 16383}},
        {"16-bit most negative",
         {le16({-32768})},
         {{P | MIX_16BIT | MIX_LOOP, 256, 0, 0, 32767, 32767, 0, 0}},
         1,
         {-16384, -16384}},
        {"8-bit stereo extremes",
         {{0x80, 0x7F}},
         {{P | MIX_STEREO | MIX_LOOP, 256, 127, -128, 0, 0, 0, 0}},
         1,
         {-16256, -16256}},
        {"saturation after each record in index order",
         {le16({32767}), le16({32767}), le16({32767}), le16({-32768})},
         {{P | MIX_16BIT, 256, 0, 0, 32767, 32767, 0, 0},
          {P | MIX_16BIT, 256, 0, 0, 32767, 32767, 0, 0},
          {P | MIX_16BIT, 256, 0, 0, 32767, 32767, 0, 0},
          {P | MIX_16BIT, 256, 0, 0, 32767, 32767, 0, 0}},
         1,
         // 16383, 32766, then 32767 (clamped), then -16384: not the 32765 of one final clamp
         {16383, 16383}},
        {"three records of 16384 never wrap",
         {{128}, {128}, {128}},
         {{P, 256, -128, -128, 0, 0, 0, 0}, {P, 256, -128, -128, 0, 0, 0, 0}, {P, 256, -128, -128, 0, 0, 0, 0}},
         1,
         {32767, 32767}},
        {"step 128 without loop runs out",
         {{static_cast<uint8_t>(A), static_cast<uint8_t>(B)}},
         {{P, 128, 1, 1, 0, 0, 0, 0}},
         6,
         {A, A, A, A, B, B, B, B, 0, 0, 0, 0}},
        {"step 128 with loop starts over",
         {{static_cast<uint8_t>(A), static_cast<uint8_t>(B)}},
         {{P | MIX_LOOP, 128, 1, 1, 0, 0, 0, 0}},
         6,
         {A, A, A, A, B, B, B, B, A, A, A, A}},
        {"a stopped record is skipped",
         {{static_cast<uint8_t>(A)}},
         {{MIX_LOOP, 256, 1, 1, 0, 0, 0, 0}},
         2,
         {0, 0, 0, 0}},
        {"step 512 uses every second frame",
         {{1, 2, 3, 4, 5, 6}},
         {{P, 512, 1, 1, 0, 0, 0, 0}},
         4,
         {1, 1, 3, 3, 5, 5, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<Source> sources;
        for (const auto& d : c.data)
            sources.push_back(source_of(d));
        load(sources, c.records);
        EXPECT_EQ(mixed(c.frames), c.expected) << c.name;
    }
}

TEST_F(Mix, EndAndLoopLeaveTheRecordWhereTheRuleSays)
{
    std::vector<Source> sources;
    sources.push_back(source_of({10, 20}));
    sources.push_back(source_of({10, 20}));
    // Record 0 runs out and record 1 loops, both at step 128 over two one-byte frames.
    load(sources, {{P, 128, 1, 1, 0, 0, 0, 0}, {P | MIX_LOOP, 128, 1, 1, 0, 0, 0, 0}});
    mixed(6);
    EXPECT_FALSE(dsp_state.records[0].flags.load() & MIX_PLAYING);
    // At the fifth frame record 0 finds no whole frame and stops with its position left at end.
    EXPECT_EQ(dsp_state.records[0].position.load(), dsp_state.records[0].end);
    EXPECT_TRUE(dsp_state.records[1].flags.load() & MIX_PLAYING);
    // Record 1 wraps to start at the fifth frame and advances one frame after the sixth.
    EXPECT_EQ(dsp_state.records[1].position.load(), dsp_state.records[1].start + 1);
}

TEST_F(Mix, TailBytesAndEmptyMixes)
{
    // 11760 bytes are 2940 whole frames; the 2 bytes after them are less than a frame.
    std::vector<uint8_t> region(11762, 0xAB);
    mix_records(region.data(), static_cast<uint32_t>(region.size()));  // no records at all
    for (size_t i = 0; i < 11760; i++)
        ASSERT_EQ(region[i], 0) << i;
    EXPECT_EQ(region[11760], 0xAB);
    EXPECT_EQ(region[11761], 0xAB);

    std::vector<uint8_t> tiny(3, 0xAB);
    // 3 bytes hold no whole frame, so nothing is written.
    mix_records(tiny.data(), 3);
    EXPECT_EQ(tiny, std::vector<uint8_t>(3, 0xAB));
}

// Random records of every format, step, gain and range (odd lengths, positions outside the data,
// empty data) mixed through random region splits, against the rule frame by frame.
TEST_F(Mix, MatchesThePlainRuleAcrossRegions)
{
    // A fixed seed makes any failing round reproducible.
    std::mt19937 rng(1234);
    const uint16_t steps[] = {0, 1, 92, 128, 200, 255, 256, 257, 384, 512, 1000, 65535};
    const uint32_t format_flags[] = {0, MIX_STEREO, MIX_16BIT, MIX_16BIT | MIX_STEREO};
    for (int round = 0; round < 300; round++) {
        int count = 1 + static_cast<int>(rng() % 6);
        std::vector<Source> sources;
        std::vector<RecordSetup> setups;
        for (int i = 0; i < count; i++) {
            // One length in five is under 4 bytes, possibly empty or shorter than a frame; the
            // rest are mostly under 400, sometimes under 4000.
            uint32_t length = rng() % 5 == 0 ? rng() % 4 : rng() % 3 == 0 ? rng() % 4000 : rng() % 400;
            std::vector<uint8_t> bytes(length);
            for (uint8_t& b : bytes)
                b = static_cast<uint8_t>(rng());
            sources.push_back(source_of(bytes));
            RecordSetup s;
            // One record in eight starts stopped.
            s.flags = format_flags[rng() % 4] | (rng() % 2 ? MIX_LOOP : 0) | (rng() % 8 ? P : 0);
            s.step = steps[rng() % (sizeof steps / sizeof steps[0])];
            s.left8 = static_cast<int8_t>(rng());
            s.right8 = static_cast<int8_t>(rng());
            s.left16 = static_cast<int16_t>(rng());
            s.right16 = static_cast<int16_t>(rng());
            // Fractions are kept under 256, the range the rule leaves them in.
            s.fraction = static_cast<uint16_t>(rng() % 256);
            // One position in ten lies up to 7 bytes before start; the rest may lie up to 7 bytes
            // past end.
            s.position = rng() % 10 == 0 ? -static_cast<int>(rng() % 8) : static_cast<int>(rng() % (length + 8));
            setups.push_back(s);
        }
        load(sources, setups);
        std::vector<Plain> plain = plain_copy(setups.size());
        // Each region continues from the state the previous one left, so position, fraction and
        // flags are compared after every region, not only the output.
        for (int region = 0; region < 4; region++) {
            // Now and then a region longer than the loop's longest run.
            uint32_t frames = round % 60 == 0 && region == 0 ? 70000 + rng() % 1000
                              : rng() % 3 == 0               ? rng() % 6
                                                             : rng() % 3000;
            std::vector<int16_t> expected(frames * 2);
            plain_mix(plain, expected.data(), frames);
            ASSERT_EQ(mixed(frames), expected) << "round " << round << " region " << region;
            for (size_t i = 0; i < plain.size(); i++) {
                const MixRecord& r = dsp_state.records[i];
                ASSERT_EQ(reinterpret_cast<uintptr_t>(r.position.load()), plain[i].pos) << round;
                ASSERT_EQ(r.fraction, plain[i].frac) << round;
                ASSERT_EQ(r.flags.load(), plain[i].flags) << round;
            }
        }
    }
}

TEST_F(Mix, SteppingIsContinuousAcrossRegions)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(40);
    for (int i = 0; i < 40; i++)
        bytes.push_back(static_cast<uint8_t>(i * 3));
    std::vector<Source> sources;
    sources.push_back(source_of(bytes));
    load(sources, {{P | MIX_LOOP, 92, 1, 1, 0, 0, 0, 0}});
    std::vector<int16_t> whole = mixed(10);

    // Loading again resets position and fraction, so the split run starts from the same state as
    // the whole one.
    load(sources, {{P | MIX_LOOP, 92, 1, 1, 0, 0, 0, 0}});
    std::vector<int16_t> split = mixed(5);
    std::vector<int16_t> second = mixed(5);
    split.insert(split.end(), second.begin(), second.end());
    EXPECT_EQ(split, whole);
    // 8000 Hz holds frames 3, 3, 3, 2, ...: the fraction runs 0, 92, 184, 20, 112, 204, 40
    EXPECT_EQ(whole, (std::vector<int16_t>{0, 0, 0, 0, 0, 0, 3, 3, 3, 3, 3, 3, 6, 6, 6, 6, 6, 6, 9, 9}));
}

}  // namespace
