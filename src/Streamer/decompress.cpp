// decompress.cpp -- the chunk decoder: literals and back-references, bounded by both buffers
#include "Streamer/decompress.h"

#include <cstring>

namespace {

// Copies n bytes in 16-byte units. May read and write up to 15 bytes past n: the caller
// guarantees that room on both sides, and that the source never runs into the destination
// (distance 16 or more, or separate buffers).
inline void wide_copy16(uint8_t* d, const uint8_t* s, size_t n) {
    uint8_t* const e = d + n;
    do {
        std::memcpy(d, s, 16);
        d += 16;
        s += 16;
    } while (d < e);
}

// Same in 8-byte units for distances 8 to 15 (room of 7 bytes past n).
inline void wide_copy8(uint8_t* d, const uint8_t* s, size_t n) {
    uint8_t* const e = d + n;
    do {
        std::memcpy(d, s, 8);
        d += 8;
        s += 8;
    } while (d < e);
}

// Repeats len bytes from dist back (dist >= 1, all of them inside the output so far), with
// `room` writable bytes from d on (room >= len). Equals the byte-by-byte rule for every dist.
inline void copy_match(uint8_t* d, size_t dist, size_t len, size_t room) {
    const uint8_t* s = d - dist;
    if (dist >= 16) {
        if (room - len >= 15) {
            wide_copy16(d, s, len);
            return;
        }
        for (; len >= 16; len -= 16, d += 16, s += 16) std::memcpy(d, s, 16);
        std::memcpy(d, s, len);  // the rest is shorter than dist: no overlap
        return;
    }
    if (dist == 1) {
        std::memset(d, s[0], len);
        return;
    }
    if (dist < 8) {
        // The output repeats with period dist, so reading from any multiple of dist back gives
        // the same bytes. Write the first few bytes one by one, then read from `step` back,
        // the first multiple of dist that is at least 8, so 8-byte units never overlap.
        const size_t step = dist * ((8 + dist - 1) / dist);
        size_t head = step - dist;
        if (head > len) head = len;
        for (size_t i = 0; i < head; ++i) d[i] = s[i];
        d += head;
        len -= head;
        room -= head;
        if (len == 0) return;
        dist = step;
        s = d - dist;
    }
    // 8 <= dist < 16, or the widened distance of a short period.
    if (room - len >= 7) {
        wide_copy8(d, s, len);
        return;
    }
    for (; len >= 8; len -= 8, d += 8, s += 8) std::memcpy(d, s, 8);
    std::memcpy(d, s, len);  // shorter than dist: no overlap
}

}  // namespace

// The plain rule the loop below must equal:
//   loop: c = next input byte
//     c < 0x80  short copy:  2 bytes; lits = c&3, len = ((c>>2)&7)+3, dist = ((c>>5)&3)<<8 | b1, +1
//     c < 0xC0  medium copy: 3 bytes; lits = b1>>6, len = (c&0x3F)+4, dist = (b1&0x3F)<<8 | b2, +1
//     c < 0xE0  long copy:   4 bytes; lits = c&3, len = ((c>>2)&3)<<8 | b3, +5,
//                                      dist = ((c>>4)&1)<<16 | b1<<8 | b2, +1
//       then: copy lits bytes from input to output; then len times: *out = *(out - dist), out++
//     c >= 0xFC end:         copy c&3 bytes from input to output and stop
//     otherwise literal run: copy ((c&0x1F)+1)*4 bytes from input to output
// Every step is checked against the input's end, the output's capacity and the output's start;
// a step that would break one stops decoding with what was written so far.
bool decompress_chunk(const uint8_t* src, size_t src_len, uint8_t* dst, size_t dst_capacity, size_t* produced) {
    *produced = 0;
    if (src == nullptr) src_len = 0;  // nothing to read: fails for want of an end command

    const uint8_t* ip = src;
    const uint8_t* const iend = src + src_len;
    uint8_t* op = dst;
    uint8_t* const oend = dst + dst_capacity;
    bool ended = false;

    while (ip < iend) {
        const unsigned c = ip[0];
        const size_t in_left = static_cast<size_t>(iend - ip);
        size_t lits, len, dist;
        if (c < 0x80) {
            if (in_left < 2) break;
            lits = c & 3;
            len = ((c >> 2) & 7) + 3;
            dist = ((static_cast<size_t>(c & 0x60) << 3) | ip[1]) + 1;
            ip += 2;
        } else if (c < 0xC0) {
            if (in_left < 3) break;
            lits = ip[1] >> 6;
            len = (c & 0x3F) + 4;
            dist = ((static_cast<size_t>(ip[1] & 0x3F) << 8) | ip[2]) + 1;
            ip += 3;
        } else if (c < 0xE0) {
            if (in_left < 4) break;
            lits = c & 3;
            len = ((static_cast<size_t>(c & 0x0C) << 6) | ip[3]) + 5;
            dist = ((static_cast<size_t>(c & 0x10) << 12) | (static_cast<size_t>(ip[1]) << 8) | ip[2]) + 1;
            ip += 4;
        } else {
            // Literal run or end: the bytes follow the command byte.
            const size_t n = c >= 0xFC ? (c & 3) : ((c & 0x1F) + 1) * 4;
            const size_t out_left = static_cast<size_t>(oend - op);
            if (in_left - 1 < n || out_left < n) break;
            if (in_left - 1 - n >= 15 && out_left - n >= 15)
                wide_copy16(op, ip + 1, n);
            else if (n != 0)  // dst may be null when its capacity is 0
                std::memcpy(op, ip + 1, n);
            ip += 1 + n;
            op += n;
            if (c >= 0xFC) {
                ended = true;
                break;
            }
            continue;
        }

        // A copy command: its literals, then the back-reference.
        const size_t out_left = static_cast<size_t>(oend - op);
        if (static_cast<size_t>(iend - ip) < lits || out_left < lits + len) break;
        if (dist > static_cast<size_t>(op - dst) + lits) break;  // would reach before the output
        if (static_cast<size_t>(iend - ip) >= 4 && out_left >= 4) {
            std::memcpy(op, ip, 4);  // slack on both sides: one move for 0-3 bytes
        } else {
            for (size_t i = 0; i < lits; ++i) op[i] = ip[i];
        }
        ip += lits;
        op += lits;
        copy_match(op, dist, len, out_left - lits);
        op += len;
    }

    *produced = static_cast<size_t>(op - dst);
    return ended;
}
