// fuzz_decode.cpp -- decompress_chunk on arbitrary bytes and limits against a plain byte-by-byte
// decoder written from the chunk format's rule: any difference in the result, the length or the
// bytes written is a failure. The input is three bytes of output capacity (little-endian, 17
// bits), then the chunk.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Streamer/decompress.h"
#include "fuzz/fuzz_support.h"

// The rule, one command and one byte at a time. A command that would read past the input,
// write past the capacity or copy from before the output's start is not taken: decoding stops
// with what the earlier commands wrote. True only when an end command was taken.
static bool reference_decode(const uint8_t* src, size_t src_len, size_t capacity, std::vector<uint8_t>* out)
{
    out->clear();
    size_t i = 0;
    while (i < src_len) {
        const unsigned c = src[i];
        const size_t in_left = src_len - i;
        if (c >= 0xE0) {
            const size_t run = c >= 0xFC ? (c & 3) : ((c & 0x1F) + 1) * 4;
            if (in_left - 1 < run || capacity - out->size() < run)
                return false;
            out->insert(out->end(), src + i + 1, src + i + 1 + run);
            i += 1 + run;
            if (c >= 0xFC)
                return true;
            continue;
        }
        const size_t head = c < 0x80 ? 2 : c < 0xC0 ? 3 : 4;
        if (in_left < head)
            return false;
        const size_t b1 = src[i + 1], b2 = head > 2 ? src[i + 2] : 0, b3 = head > 3 ? src[i + 3] : 0;
        size_t lits, len, dist;
        if (c < 0x80) {
            lits = c & 3;
            len = ((c >> 2) & 7) + 3;
            dist = (((c >> 5) & 3) << 8 | b1) + 1;
        } else if (c < 0xC0) {
            lits = b1 >> 6;
            len = (c & 0x3F) + 4;
            dist = ((b1 & 0x3F) << 8 | b2) + 1;
        } else {
            lits = c & 3;
            len = (((c >> 2) & 3) << 8 | b3) + 5;
            dist = (((c >> 4) & 1) << 16 | b1 << 8 | b2) + 1;
        }
        if (in_left - head < lits || capacity - out->size() < lits + len || dist > out->size() + lits)
            return false;
        out->insert(out->end(), src + i + head, src + i + head + lits);
        for (size_t k = 0; k < len; k++) {
            const uint8_t byte = (*out)[out->size() - dist];
            out->push_back(byte);
        }
        i += head + lits;
    }
    return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const size_t capacity = data[0] | data[1] << 8 | (data[2] & 1) << 16;
    const uint8_t* src = data + 3;  // the fuzzer's buffer ends exactly at the chunk's end
    const size_t src_len = size - 3;
    const bool null_src = (data[2] & 2) != 0;

    // Exactly the capacity, so that the sanitizer sees any byte written past it or read before it.
    uint8_t* dst = capacity ? static_cast<uint8_t*>(malloc(capacity)) : nullptr;
    size_t produced = 12345;
    const bool ended = decompress_chunk(null_src ? nullptr : src, src_len, dst, capacity, &produced);

    static std::vector<uint8_t> expected;
    const bool expected_ended = reference_decode(src, null_src ? 0 : src_len, capacity, &expected);
    if (ended != expected_ended || produced != expected.size() ||
        (produced != 0 && memcmp(dst, expected.data(), produced) != 0)) {
        size_t first = 0;
        while (first < produced && first < expected.size() && dst[first] == expected[first])
            first++;
        fuzz_fail("fuzz_decode: decoder and rule differ: ended %d/%d, produced %zu/%zu, first different byte %zu "
                  "(capacity %zu, chunk of %zu bytes)",
                  ended, expected_ended, produced, expected.size(), first, capacity, src_len);
    }
    free(dst);
    return 0;
}
