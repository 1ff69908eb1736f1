// test_strtool_build.cpp -- strtool build: what the engine's loader finds in the file it writes
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Streamer/decompress.h"
#include "Streamer/stream_file.h"
#include "strtool/stream_writer.h"
#include "strtool/tool.h"
#include "support/support.h"

// samples are interleaved, so their count is frames times channels, and that is what
// sf_write_short is given. The ASSERT returns only from this helper, not from the test.
static void write_wav(const std::string& path, int channels, int rate, const std::vector<short>& samples)
{
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    sf_write_short(f, samples.data(), sf_count_t(samples.size()));
    sf_close(f);
}

static void write_text(const std::string& path, const std::string& text)
{
    ASSERT_TRUE(write_file(path, text.data(), text.size()));
}

// Sample i is i * step - 30000, cut to short. For step 7 over 600 samples, the last one is 599 * 7
// - 30000 = -25807, so it stays in range without wrapping.
static std::vector<short> ramp(size_t n, int step)
{
    std::vector<short> s(n);
    for (size_t i = 0; i < n; i++)
        s[i] = short(int(i) * step - 30000);
    return s;
}

// Low byte first, the order the 16-bit audio has in the built file. -2 = 0xFFFE gives FE, FF.
static std::vector<uint8_t> little_endian(const std::vector<short>& samples)
{
    std::vector<uint8_t> bytes;
    for (short s : samples) {
        bytes.push_back(uint8_t(uint16_t(s) & 0xFF));
        bytes.push_back(uint8_t(uint16_t(s) >> 8));
    }
    return bytes;
}

// Reads the sub-file from every stored copy of every chunk and checks each against want.
static void expect_subfile(const char* name, const std::vector<uint8_t>& want)
{
    // Entries are matched by name_hash, and a later match replaces an earlier one. "NOISE" finds
    // "noise" below, and the abc/ABC case shows those two names share a hash.
    const StreamHeader& h = *stream_file.header;
    const DirEntry* entry = nullptr;
    for (uint32_t i = 0; i < h.directory_count; i++)
        if (stream_file.directory[i].hash == name_hash(name))
            entry = &stream_file.directory[i];
    ASSERT_NE(entry, nullptr) << name;
    ASSERT_EQ(entry->size, want.size()) << name;
    // Each chunk has c.packets stored copies, and every copy is read and checked, not just the
    // first.
    for (uint32_t i = 0; i < entry->chunks; i++) {
        const Chunk& c = stream_file.chunks[entry->first_chunk + i];
        for (uint32_t p = 0; p < c.packets; p++) {
            // Each copy is read at its packet offset as chunk_stored_length bytes. It is then
            // decompressed, or copied as it is, into a buffer of file_buffer_size bytes.
            std::vector<uint8_t> stored(chunk_stored_length(c));
            ASSERT_EQ(file_seek(stream_file.file, int32_t(stream_file.packets[c.first_packet + p])), 0);
            ASSERT_EQ(file_read(stream_file.file, stored.data(), stored.size()), stored.size());
            std::vector<uint8_t> plain(h.file_buffer_size);
            // For a plain chunk, the stored length is the length produced.
            size_t produced = stored.size();
            if (chunk_is_compressed(c))
                ASSERT_TRUE(decompress_chunk(stored.data(), stored.size(), plain.data(), plain.size(), &produced));
            else
                memcpy(plain.data(), stored.data(), stored.size());
            // Every copy must give exactly the bytes end - start of the sub-file, starting at
            // c.start in want.
            ASSERT_EQ(produced, c.end - c.start);
            EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + produced, want.begin() + c.start))
                << name << " chunk " << i << " copy " << p;
        }
    }
}

class StrtoolBuild : public testing::Test {
protected:
    void SetUp() override
    {
        dir = make_temp_dir("strtool-build");
    }
    // Unloading after each test means the next test's load does not find this one's file still
    // loaded.
    void TearDown() override
    {
        unload_stream_file();
    }

    // The description goes to d.json and the output to out.str in the test's dir. Relative audio
    // and sub-file paths are read from that same dir.
    bool build(const std::string& description, std::string* error)
    {
        write_text(dir + "/d.json", description);
        return strtool_build((dir + "/d.json").c_str(), (dir + "/out.str").c_str(), error);
    }
    // The host path is turned into the engine's form in a 1024-byte buffer before loading.
    // load_stream_file returns 0 on success.
    int load()
    {
        char dos[1024];
        std::string error;
        EXPECT_TRUE(tool_engine_path((dir + "/out.str").c_str(), dos, sizeof dos, &error)) << error;
        return load_stream_file(dos);
    }
    std::string dir;
};

TEST_F(StrtoolBuild, LoaderFindsSegmentsRulesAndSubFiles)
{
    // a is 600 shorts, 300 stereo frames; b is 400 shorts, 200 frames. Their steps differ, so the
    // two segments hold different bytes.
    std::vector<short> a = ramp(2 * 300, 7), b = ramp(2 * 200, 11);
    write_wav(dir + "/a.wav", 2, 22050, a);
    write_wav(dir + "/b.wav", 2, 22050, b);
    std::string text;
    // 400 lines that repeat every 37 give text that compresses. The noise from mt19937 seeded with
    // 7 is the same on every run and does not compress. The empty sub-file has 0 bytes.
    for (int i = 0; i < 400; i++)
        text += "line " + std::to_string(i % 37) + " of the cue sheet\n";
    std::vector<uint8_t> noise(2500);
    std::mt19937 rng(7);
    for (uint8_t& byte : noise)
        byte = uint8_t(rng());
    write_text(dir + "/cues.txt", text);
    ASSERT_TRUE(write_file(dir + "/noise.bin", noise.data(), noise.size()));
    write_text(dir + "/empty", "");

    std::string error;
    // Segment 1 names b.wav by an absolute path, the others by a path relative to the description.
    // chunk_size 1000 becomes file_buffer_size, and copies 3 gives every chunk 3 packets.
    ASSERT_TRUE(build(R"({"channels":2,"bits":16,"rate":22050,"stream_buffer_size":4096,"dsp_param":7,
        "segments":[{"audio":"a.wav","branches":[[5,1],["end",0]],"alternatives":[[10,1],[40,0]]},
                    {"audio":")" +
                          dir + R"(/b.wav","branches":[["return",0]]},
                    {"audio":"a.wav"}],
        "subfiles":{"cues.txt":"cues.txt","noise":"noise.bin","empty":"empty"},
        "chunk_size":1000,"compress":true,"copies":3})",
                      &error))
        << error;
    ASSERT_EQ(load(), 0);

    const StreamHeader& h = *stream_file.header;
    EXPECT_EQ(h.channels, 2);
    EXPECT_EQ(h.bits, 16);
    EXPECT_EQ(h.rate, 22050);
    EXPECT_EQ(h.stream_buffer_size, 4096u);
    EXPECT_EQ(h.dsp_param, 7u);
    EXPECT_EQ(h.file_buffer_size, 1000u);
    ASSERT_EQ(h.segment_count, 3u);

    // Audio as stored in the file, and the rules of each segment.
    std::vector<uint8_t> want_a = little_endian(a), want_b = little_endian(b);
    // Segments 0 and 2 both come from a.wav, so both must hold the same bytes.
    const std::vector<uint8_t>* want[] = {&want_a, &want_b, &want_a};
    for (uint32_t s = 0; s < 3; s++) {
        const Segment& seg = stream_file.segments[s];
        // Only the sizes are asserted. The seek and read results here are not checked, but a short
        // read would still show up as a mismatch in the comparison.
        std::vector<uint8_t> audio(seg.audio_end - seg.audio_start);
        ASSERT_EQ(audio.size(), want[s]->size());
        file_seek(stream_file.file, int32_t(seg.audio_start));
        file_read(stream_file.file, audio.data(), audio.size());
        EXPECT_EQ(audio, *want[s]) << "segment " << s;
    }
    const Segment& s0 = stream_file.segments[0];
    ASSERT_EQ(s0.branches, 2u);
    EXPECT_EQ(stream_file.branches[s0.first_branch].key, 5);
    EXPECT_EQ(target_of(stream_file.branches[s0.first_branch]), 1u);
    EXPECT_EQ(stream_file.branches[s0.first_branch + 1].key, BRANCH_END);
    ASSERT_EQ(s0.alternatives, 2u);
    EXPECT_EQ(stream_file.alternatives[s0.first_alternative + 1].key, 40);
    EXPECT_EQ(stream_file.branches[stream_file.segments[1].first_branch].key, BRANCH_RETURN);
    EXPECT_EQ(stream_file.segments[2].branches + stream_file.segments[2].alternatives, 0u);

    // Sub-files, through every copy; the text compresses, the noise does not.
    expect_subfile("cues.txt", std::vector<uint8_t>(text.begin(), text.end()));
    expect_subfile("NOISE", noise);
    expect_subfile("empty", {});
    // The names list has one name per line with a trailing newline, in sorted order. It is itself
    // a sub-file, read through its copies like the others.
    std::string names = "cues.txt\nempty\nnoise\n";
    expect_subfile(SUBFILE_NAMES, std::vector<uint8_t>(names.begin(), names.end()));
    bool compressed = false, plain = false;
    // The conditional picks which flag to set, so both must end true. That takes at least one
    // compressed chunk and one plain one.
    for (uint32_t i = 0; i < h.chunk_count; i++)
        (chunk_is_compressed(stream_file.chunks[i]) ? compressed : plain) = true;
    EXPECT_TRUE(compressed && plain);

    // Copies lie outside the audio, and the copy sets spread over the stretches between segments.
    for (uint32_t i = 0; i < h.chunk_count; i++) {
        const Chunk& c = stream_file.chunks[i];
        EXPECT_EQ(c.packets, 3u);
        for (uint32_t p = 0; p < c.packets; p++) {
            uint32_t at = stream_file.packets[c.first_packet + p];
            for (uint32_t s = 0; s < 3; s++)
                EXPECT_TRUE(at + chunk_stored_length(c) <= stream_file.segments[s].audio_start ||
                            at >= stream_file.segments[s].audio_end);
        }
        // The first copy lies before segment 1's audio, and the third after the start of segment
        // 2's audio. So the sets are spread, not packed into one gap.
        EXPECT_LT(stream_file.packets[c.first_packet], stream_file.segments[1].audio_start) << "first copy set";
        EXPECT_GT(stream_file.packets[c.first_packet + 2], stream_file.segments[2].audio_start) << "last copy set";
    }
}

TEST_F(StrtoolBuild, BranchKeysUpTo127AreKept)
{
    // The description gives no channels, bits or rate, and the 2-channel 22050 Hz file is
    // accepted. The rate refusal below reports the same pair.
    write_wav(dir + "/a.wav", 2, 22050, ramp(200, 3));
    std::string error;
    // 63, 66 and 127 stay in order and unchanged. 64 and 65 are refused further down.
    ASSERT_TRUE(build(R"({"segments":[{"audio":"a.wav","branches":[[63,0],[66,0],[127,0]]}]})", &error)) << error;
    ASSERT_EQ(load(), 0);
    ASSERT_EQ(stream_file.header->branch_count, 3u);
    EXPECT_EQ(stream_file.branches[0].key, 63);
    EXPECT_EQ(stream_file.branches[1].key, 66);
    EXPECT_EQ(stream_file.branches[2].key, 127);
}

TEST_F(StrtoolBuild, EightBitAudioKeepsTheHighByte)
{
    // Each sample keeps its high byte unchanged: 0x1234 gives 0x12, -2 = 0xFFFE gives 0xFF, 0x7F00
    // gives 0x7F, and -32768 = 0x8000 gives 0x80.
    std::vector<short> mono = {0x1234, -2, 0x7F00, -32768};
    write_wav(dir + "/m.wav", 1, 11025, mono);
    std::string error;
    ASSERT_TRUE(build(R"({"channels":1,"bits":8,"rate":11025,"segments":[{"audio":"m.wav"}]})", &error)) << error;
    ASSERT_EQ(load(), 0);
    const Segment& seg = stream_file.segments[0];
    std::vector<uint8_t> audio(seg.audio_end - seg.audio_start);
    file_seek(stream_file.file, int32_t(seg.audio_start));
    file_read(stream_file.file, audio.data(), audio.size());
    EXPECT_EQ(audio, (std::vector<uint8_t>{0x12, 0xFF, 0x7F, 0x80}));
    // With no sub-files, the directory is empty, with no names list either.
    EXPECT_EQ(stream_file.header->directory_count, 0u);
}

TEST_F(StrtoolBuild, FaultyDescriptionsAreRefusedWithAReason)
{
    write_wav(dir + "/a.wav", 2, 22050, ramp(200, 3));
    write_text(dir + "/x.txt", "x");
    struct Case {
        const char* description;
        const char* reason;
    };
    // Cases without segments still fail for the reason they name: the bad key or value is
    // reported, not the missing segments. The last case's trailing comma makes the text invalid
    // JSON.
    const Case cases[] = {
        {R"({"rate":44100,"segments":[{"audio":"a.wav"}]})",
         "2 channels at 22050 Hz, the description says 2 channels at 44100"},
        {R"({"channels":1,"segments":[{"audio":"a.wav"}]})", "description says 1 channels"},
        {R"({"segments":[{"audio":"missing.wav"}]})", "missing.wav"},
        {R"({"segments":[{"audio":"a.wav","branches":[[5,1]]}]})", "branch 5 targets segment 1 of 1"},
        {R"({"segments":[{"audio":"a.wav","branches":[["stop",0]]}]})", "\"stop\""},
        {R"({"segments":[{"audio":"a.wav","alternatives":[[256,0]]}]})", "alternative key must be 0..255"},
        // 64 and 65 would be stored as the end and return markers; a request above 127 is negative.
        {R"({"segments":[{"audio":"a.wav"},{"audio":"a.wav","branches":[[64,0]]}]})",
         "segment 1: branch key 64 is reserved; write \"end\""},
        {R"({"segments":[{"audio":"a.wav","branches":[[65,0]]}]})",
         "segment 0: branch key 65 is reserved; write \"return\""},
        {R"({"segments":[{"audio":"a.wav","branches":[[128,0]]}]})", "segment 0: branch key must be 0..127"},
        {R"({"segments":[{"audio":"a.wav","alternatives":[["end",0]]}]})", "alternative key must be 0..255"},
        {R"({"stream_buffer_size":400,"segments":[{"audio":"a.wav"}]})", "stream_buffer_size 400 must exceed"},
        {R"({"stream_buffer_size":403,"segments":[{"audio":"a.wav"}]})", "403 must exceed it in whole frames"},
        {R"({"bits":12})", "\"bits\" must be 8 or 16"},
        {R"({"copies":0})", "\"copies\""},
        {R"({"chunk_size":0})", "\"chunk_size\""},
        {R"({"subfiles":{"abc":"x.txt","ABC":"x.txt"}})", "same name hash"},
        {R"({"subfiles":{"$names":"x.txt"}})", "reserved"},
        {R"({"subfiles":{"a":"nothing.txt"}})", "nothing.txt: no such file"},
        {R"({"segment":[]})", "unknown key \"segment\""},
        {R"({"segments":[{"audio":"a.wav"}],)", "not a JSON object"},
    };
    // Each description must be refused. Its error must contain the reason and stay on one line.
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(build(c.description, &error)) << c.description;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.description << " -> " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
    }
}
