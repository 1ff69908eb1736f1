// fuzz_image.cpp -- the disc image reader over arbitrary bytes: an .iso, or the .bin of a cue sheet
// with one MODE1/2352 or MODE2/2352 data track. The reader refuses or parses within its bounds;
// what it finds is read back whole, and never more than the entry holds. The input's first byte
// picks the kind (0: .iso, 1: MODE1 .bin, 2: MODE2 .bin), the rest is the image.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/linux/disc_image.h"

static void fuzz_read_whole(const DiscImage& image, const std::vector<std::string>& names)
{
    DiscEntry entry;
    if (!disc_image_find(image, names, &entry))
        return;
    static uint8_t buffer[5000];  // an odd size, so reads begin inside sectors
    uint64_t offset = 0;
    while (size_t got = disc_image_read(image, entry, offset, buffer, sizeof buffer)) {
        if (got > sizeof buffer || offset + got > entry.size)
            fuzz_fail("read %zu bytes at %llu of an entry of %u", got, static_cast<unsigned long long>(offset),
                      entry.size);
        offset += got;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const FuzzFile iso = fuzz_file("image.iso");
    static const FuzzFile bin = fuzz_file("image.bin");
    static const FuzzFile cue = fuzz_file("image.cue");
    const char* mode = data[0] == 1 ? "MODE1/2352" : data[0] == 2 ? "MODE2/2352" : nullptr;
    const FuzzFile& image_file = mode ? cue : iso;
    if (!fuzz_write(mode ? bin : iso, data + 1, size - 1))
        return 0;
    if (mode) {
        std::string sheet = "FILE \"image.bin\" BINARY\n  TRACK 01 " + std::string(mode) + "\n    INDEX 01 00:00:00\n";
        if (!fuzz_write(cue, sheet.data(), sheet.size()))
            return 0;
    }
    std::string problem, notice;
    DiscImageRef image = disc_image_open(image_file.host, &problem, &notice);
    if (!image) {
        if (problem.empty())
            fuzz_fail("an image refused without a reason");
        return 0;
    }
    fuzz_read_whole(*image, {"cv1", "streams", "hangar.str"});
    fuzz_read_whole(*image, {"CV1", "README.TXT;1"});
    return 0;
}
