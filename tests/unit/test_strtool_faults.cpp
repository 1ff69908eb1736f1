// test_strtool_faults.cpp -- strtool build, extract and render with each of their reads and writes
// failed in turn (the platform's fault points): every run ends in the right output or a clean
// failure, never a crash, a partial output or a changed input
#include <gtest/gtest.h>

#include <dirent.h>
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fault.h"
#include "strtool/tool.h"
#include "support/support.h"

#ifdef CORVANE_FAULT_POINTS
namespace {

std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every file of a folder (not below it) with its contents.
std::map<std::string, std::string> folder_files(const std::string& dir)
{
    std::map<std::string, std::string> files;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)  // temporaries count
                files[e->d_name] = read_all(dir + "/" + e->d_name);
        closedir(d);
    }
    return files;
}

void write_wav(const std::string& path, int frames, int step)
{
    SF_INFO info{};
    info.channels = 1;
    info.samplerate = 8000;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    std::vector<short> samples(static_cast<size_t>(frames));
    for (int i = 0; i < frames; i++)
        samples[size_t(i)] = short((i * step) % 20000 + 1000);
    sf_write_short(f, samples.data(), sf_count_t(samples.size()));
    sf_close(f);
}

// One run of an operation: true when it succeeded, with its reason otherwise.
typedef std::function<bool(std::string* error)> Operation;

// Fails the k-th call of the kind for k = 1, 2, ... until the operation no longer meets it. A run
// that met it ends in the right output (what a run without faults leaves in the folder) or a
// clean failure that leaves the folder as it was; the inputs never change. Returns the number of
// calls tried.
uint64_t fail_each_call(FaultKind kind, const std::string& dir, const Operation& operation, bool may_recover)
{
    const std::map<std::string, std::string> before = folder_files(dir);
    std::string error;
    fault_arm(kind, 0);
    EXPECT_TRUE(operation(&error)) << error;
    const std::map<std::string, std::string> right = folder_files(dir);
    EXPECT_NE(right, before) << "the operation writes something";
    uint64_t k = 1;
    for (;; k++) {
        for (const auto& file : before)  // the older outputs and the inputs, as they were
            EXPECT_TRUE(write_file(dir + "/" + file.first, file.second.data(), file.second.size()));
        for (const auto& file : folder_files(dir))
            if (!before.count(file.first))
                remove((dir + "/" + file.first).c_str());
        fault_arm(kind, k);
        error.clear();
        bool done = operation(&error);
        bool met = fault_fired();
        fault_arm(kind, 0);
        if (!met) {
            EXPECT_TRUE(done) << error;
            EXPECT_EQ(folder_files(dir), right);
            break;
        }
        SCOPED_TRACE((kind == FAULT_READ ? "read " : "write ") + std::to_string(k));
        if (done) {
            EXPECT_TRUE(may_recover) << "a failed call reported as success";
            EXPECT_EQ(folder_files(dir), right) << "a success with the wrong output";
        } else {
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(folder_files(dir), before) << "a failure that left a partial output: " << error;
        }
        if (k > 100000) {
            ADD_FAILURE() << "no end to the calls";
            break;
        }
    }
    return k - 1;
}

class StrtoolFaults : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);  // the engine's device plays nothing here
        dir = make_temp_dir("strtool-faults");
        write_wav(dir + "/a.wav", 3000, 7);
        write_wav(dir + "/b.wav", 2000, 13);
        std::string sub(40000, 'x');
        for (size_t i = 0; i < sub.size(); i++)
            sub[i] = char(i % 251);
        ASSERT_TRUE(write_file(dir + "/data.bin", sub.data(), sub.size()));
        const std::string description =
            R"({"channels": 1, "bits": 16, "rate": 8000, "stream_buffer_size": 8192,
                "segments": [{"audio": "a.wav"}, {"audio": "b.wav", "branches": [["end", 0]]}],
                "subfiles": {"data.bin": "data.bin"}, "chunk_size": 8192, "compress": true, "copies": 2})";
        ASSERT_TRUE(write_file(dir + "/d.json", description.data(), description.size()));
        ASSERT_TRUE(write_file(dir + "/out.str", "older", 5));
    }
    // The stream file built without faults, in a folder of its own.
    std::string built(const char* tag)
    {
        std::string error;
        std::string out = make_temp_dir(tag);
        EXPECT_TRUE(strtool_build((dir + "/d.json").c_str(), (out + "/m.str").c_str(), &error)) << error;
        return out;
    }
    std::string dir;
};

TEST_F(StrtoolFaults, BuildMeetsEachReadAndWrite)
{
    Operation build = [this](std::string* error) {
        return strtool_build((dir + "/d.json").c_str(), (dir + "/out.str").c_str(), error);
    };
    uint64_t reads = fail_each_call(FAULT_READ, dir, build, false);
    ASSERT_TRUE(write_file(dir + "/out.str", "older", 5));
    uint64_t writes = fail_each_call(FAULT_WRITE, dir, build, false);
    EXPECT_GE(reads, 4u);  // the description, two sounds, the sub-file
    EXPECT_GE(writes, 1u);
    printf("strtool build: %llu reads and %llu writes failed in turn\n", (unsigned long long)reads,
           (unsigned long long)writes);
}

// A chunk copy that cannot be read falls back to the other copy, so a run may still succeed.
TEST_F(StrtoolFaults, ExtractMeetsEachReadAndWrite)
{
    std::string folder = built("strtool-faults-extract");
    std::string stream = folder + "/m.str";
    Operation extract = [&](std::string* error) {
        std::string out = folder + "/data.out";
        const char* argv[] = {stream.c_str(), "data.bin", out.c_str()};
        return strtool_extract_command(3, const_cast<char**>(argv), error);
    };
    uint64_t reads = fail_each_call(FAULT_READ, folder, extract, true);
    remove((folder + "/data.out").c_str());
    uint64_t writes = fail_each_call(FAULT_WRITE, folder, extract, false);
    EXPECT_EQ(read_all(folder + "/data.out"), read_all(dir + "/data.bin"));
    EXPECT_GE(reads, 8u);  // the header, six tables, the chunks
    printf("strtool extract: %llu reads and %llu writes failed in turn\n", (unsigned long long)reads,
           (unsigned long long)writes);
}

// Every read of the music that fails is a failed render: no WAV.
TEST_F(StrtoolFaults, RenderMeetsEachRead)
{
    std::string folder = built("strtool-faults-render");
    std::string stream = folder + "/m.str";
    Operation render = [&](std::string* error) {
        std::string out = folder + "/out.wav";
        const char* argv[] = {stream.c_str(), out.c_str(), "--seconds", "1.5"};
        return strtool_render_command(4, const_cast<char**>(argv), error);
    };
    uint64_t reads = fail_each_call(FAULT_READ, folder, render, false);
    EXPECT_GE(reads, 8u);  // the header, six tables, the segments
    printf("strtool render: %llu reads failed in turn\n", (unsigned long long)reads);
}

}  // namespace
#endif
