// stream_format.cpp -- the sub-file name hash
#include "Streamer/stream_format.h"

static uint32_t fold_letter(uint8_t byte)
{
    return (byte >= 'a' && byte <= 'z') ? byte - 32u : byte;
}

uint32_t name_hash(const char* name)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(name);
    if (*p == 0)
        return 0;
    uint32_t hash = fold_letter(*p++) << 8;
    // From the second byte on, each byte adds (hash >> 4) times its folded value plus its index k,
    // counted from 0, with unsigned wraparound; "ab" gives 0x4100 + 0x410 * 0x42 = 0x14D20.
    for (uint32_t k = 0; *p; p++, k++)
        hash = hash + (hash >> 4) * fold_letter(*p) + k;
    return hash;
}
