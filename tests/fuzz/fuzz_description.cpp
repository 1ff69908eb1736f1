// fuzz_description.cpp -- arbitrary text as strtool build's description, beside a few small WAV
// and plain files it may name. A refusal carries a reason; a description that is read
// and laid out makes a file that the engine's loader accepts.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Streamer/stream_file.h"
#include "fuzz/fuzz_support.h"
#include "strtool/description.h"
#include "strtool/stream_writer.h"
#include "support/support.h"

// A 16-bit PCM WAV of a short ramp.
static void write_wav(const char* name, uint16_t channels, uint32_t rate, size_t frames)
{
    std::vector<uint8_t> wav;
    auto put = [&wav](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; i++)
            wav.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    const uint32_t data_size = static_cast<uint32_t>(frames * channels * 2);
    wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
    put(36 + data_size, 4);
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4);
    put(1, 2);
    put(channels, 2);
    put(rate, 4);
    put(rate * channels * 2, 4);
    put(channels * 2u, 2);
    put(16, 2);
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    put(data_size, 4);
    for (size_t i = 0; i < frames * channels; i++)
        put(static_cast<uint16_t>(1000 + i * 7), 2);
    write_file(fuzz_scratch_folder() + "/" + name, wav.data(), wav.size());
}

// The files the seeds name, relative to the description.
static void lay_out_fixture()
{
    for (int k = 0; k < 4; k++)
        write_wav(("a" + std::to_string(k) + ".wav").c_str(), 1, 8000, 100 + 50 * k);
    write_wav("stereo.wav", 2, 22050, 300);
    std::string text;
    for (int i = 0; i < 40; i++)
        text += "the sub-file of a seed, said over and over; ";
    write_file(fuzz_scratch_folder() + "/text.txt", text.data(), text.size());
    std::vector<uint8_t> bytes;
    for (unsigned i = 0; i <= 700; i++)
        bytes.push_back(static_cast<uint8_t>((i * 37 + (i >> 3)) & 255));
    write_file(fuzz_scratch_folder() + "/bytes.bin", bytes.data(), bytes.size());
}

// The reason may quote a path from the description verbatim, line ends and all.
static void check_reason(const std::string& error)
{
    if (error.empty())
        fuzz_fail("fuzz_description: a refusal without a reason");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const FuzzFile description = [] {
        lay_out_fixture();
        return fuzz_file("description.json");
    }();
    static const FuzzFile built = fuzz_file("built.str");
    if (!fuzz_write(description, data, size))
        return 0;

    StreamContent content;
    std::vector<std::string> inputs;
    std::string error;
    if (!read_description(description.host.c_str(), &content, &inputs, &error)) {
        check_reason(error);
        return 0;
    }
    std::vector<uint8_t> image;
    if (!write_stream_image(content, &image, &error)) {
        check_reason(error);
        return 0;
    }
    if (!fuzz_write(built, image.data(), image.size()))
        return 0;
    if (load_stream_file(built.dos.c_str()) != 0)
        fuzz_fail("fuzz_description: the loader refuses the file built from this description");
    unload_stream_file();
    return 0;
}
