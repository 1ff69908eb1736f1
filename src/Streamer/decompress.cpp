// decompress.cpp -- the chunk decoder: literals and back-references, bounded by both buffers
#include "Streamer/decompress.h"

#include <cstring>

namespace {

// Copies n bytes (n >= 1) in 16-byte units. May read and write up to 15 bytes past n: the
// caller guarantees that room on both sides, and that the source never runs into the
// destination (distance 16 or more, or separate buffers).
inline void wide_copy16(uint8_t* d, const uint8_t* s, size_t n)
{
    uint8_t* const e = d + n;
    do {
        std::memcpy(d, s, 16);
        d += 16;
        s += 16;
    } while (d < e);
}

// Same in 8-byte units for distances 8 to 15 (n >= 1, room of 7 bytes past n).
inline void wide_copy8(uint8_t* d, const uint8_t* s, size_t n)
{
    uint8_t* const e = d + n;
    do {
        std::memcpy(d, s, 8);
        d += 8;
        s += 8;
    } while (d < e);
}

// Repeats len bytes from dist back (dist >= 1, all of them inside the output so far), with
// `room` writable bytes from d on (room >= len). Equals the byte-by-byte rule for every dist.
inline void copy_match(uint8_t* d, size_t dist, size_t len, size_t room)
{
    const uint8_t* s = d - dist;
    if (dist >= 16) {
        if (room - len >= 15) {
            wide_copy16(d, s, len);
            return;
        }
        for (; len >= 16; len -= 16, d += 16, s += 16)
            std::memcpy(d, s, 16);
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
        if (head > len)
            head = len;
        for (size_t i = 0; i < head; ++i)
            d[i] = s[i];
        d += head;
        len -= head;
        room -= head;
        if (len == 0)
            return;
        dist = step;
        s = d - dist;
    }
    // 8 <= dist < 16, or the widened distance of a short period.
    if (room - len >= 7) {
        wide_copy8(d, s, len);
        return;
    }
    for (; len >= 8; len -= 8, d += 8, s += 8)
        std::memcpy(d, s, 8);
    std::memcpy(d, s, len);  // shorter than dist: no overlap
}

constexpr size_t RUN_MAX = 112;  // longest literal run

// How to find a copy command's length and distance, per command byte: each is a shift and a
// mask of the command's first four bytes read as a big-endian word, plus a constant.
struct CopyForm {
    uint8_t dist_shift;  // distance = ((word >> dist_shift) & dist_mask) + dist_add
    uint8_t len_mask;    // length = len_add + (word & len_mask)
    uint32_t len_add;
    uint32_t dist_mask;
    uint32_t dist_add;
};

constexpr CopyForm copy_form(unsigned c)
{
    if (c < 0x80)
        return CopyForm{16, 0, ((c >> 2) & 7) + 3, 0xFF, ((c & 0x60) << 3) + 1};
    if (c < 0xC0)
        return CopyForm{8, 0, (c & 0x3F) + 4, 0x3FFF, 1};
    return CopyForm{8, 0xFF, ((c & 0x0C) << 6) + 5, 0xFFFF, ((c & 0x10) << 12) + 1};
}

struct CopyForms {
    CopyForm form[0xE0];
};

constexpr CopyForms make_copy_forms()
{
    CopyForms t{};
    for (unsigned c = 0; c < 0xE0; ++c)
        t.form[c] = copy_form(c);
    return t;
}

constexpr CopyForms COPY_FORMS = make_copy_forms();

// Decodes commands while both buffers leave room for wide moves: at least 8 input bytes (a
// command of up to 4 bytes and a 4-byte move of its 0-3 literals) and 32 output bytes past
// each command's own. The copy classes follow each other in no predictable order, so their
// fields come from arithmetic and a table instead of branches. Stops before the first command it cannot take
// whole or that breaks a limit, and leaves that command to the careful loop.
bool decode_fast(const uint8_t*& ip_ref, const uint8_t* iend, uint8_t*& op_ref, const uint8_t* dst, uint8_t* oend)
{
    const uint8_t* ip = ip_ref;
    uint8_t* op = op_ref;
    bool ended = false;
    while (iend - ip >= 8) {
        const uint32_t b0 = ip[0];
        if (b0 >= 0xE0) {
            const size_t n = b0 >= 0xFC ? (b0 & 3) : ((b0 & 0x1F) + 1) * 4;
            const size_t in_left = static_cast<size_t>(iend - ip) - 1, out_left = static_cast<size_t>(oend - op);
            if (in_left >= RUN_MAX && out_left >= RUN_MAX) {
                std::memcpy(op, ip + 1, RUN_MAX);  // one fixed-size move for every run length
            } else {
                if (in_left < n + 16 || out_left < n + 16)
                    break;
                if (n != 0)
                    wide_copy16(op, ip + 1, n);
            }
            ip += 1 + n;
            op += n;
            if (b0 >= 0xFC) {
                ended = true;
                break;
            }
            continue;
        }
        uint32_t word;
        std::memcpy(&word, ip, 4);
        word = __builtin_bswap32(word);  // b0 b1 b2 b3 from the top down
        // Where the next command starts is the loop's critical path: it is worked out from the
        // command's bytes with plain arithmetic, without waiting for the table.
        const uint32_t b1 = ip[1];
        const uint32_t medium = 0u - static_cast<uint32_t>((b0 >> 6) == 2);
        const size_t head = 2 + (b0 >> 7) + ((b0 >> 6) & (b0 >> 7));
        const size_t lits = ((b1 >> 6) & medium) | (b0 & 3 & ~medium);
        const CopyForm& f = COPY_FORMS.form[b0];
        const size_t len = f.len_add + (word & f.len_mask);
        const size_t dist = ((word >> f.dist_shift) & f.dist_mask) + f.dist_add;
        if (static_cast<size_t>(oend - op) < lits + len + 32)
            break;
        if (dist > static_cast<size_t>(op - dst) + lits)
            break;
        std::memcpy(op, ip + head, 4);
        ip += head + lits;
        op += lits;
        if (dist >= 16) {
            // Most copies are 32 bytes or less: two fixed moves, no loop to mispredict.
            std::memcpy(op, op - dist, 16);
            std::memcpy(op + 16, op + 16 - dist, 16);
            if (len > 32)
                wide_copy16(op + 32, op + 32 - dist, len - 32);
        } else {
            copy_match(op, dist, len, static_cast<size_t>(oend - op));
        }
        op += len;
    }
    ip_ref = ip;
    op_ref = op;
    return ended;
}

}  // namespace

// The plain rule the loops below must equal:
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
bool decompress_chunk(const uint8_t* src, size_t src_len, uint8_t* dst, size_t dst_capacity, size_t* produced)
{
    *produced = 0;
    if (src == nullptr)
        src_len = 0;  // nothing to read: fails for want of an end command

    const uint8_t* ip = src;
    const uint8_t* const iend = src + src_len;
    uint8_t* op = dst;
    uint8_t* const oend = dst + dst_capacity;
    bool ended = decode_fast(ip, iend, op, dst, oend);

    // The careful loop: the last commands, and the one that broke a limit, if any.
    while (!ended && ip < iend) {
        const unsigned c = ip[0];
        const size_t in_left = static_cast<size_t>(iend - ip);
        size_t lits, len, dist;
        if (c < 0x80) {
            if (in_left < 2)
                break;
            lits = c & 3;
            len = ((c >> 2) & 7) + 3;
            dist = ((static_cast<size_t>(c & 0x60) << 3) | ip[1]) + 1;
            ip += 2;
        } else if (c < 0xC0) {
            if (in_left < 3)
                break;
            lits = ip[1] >> 6;
            len = (c & 0x3F) + 4;
            dist = ((static_cast<size_t>(ip[1] & 0x3F) << 8) | ip[2]) + 1;
            ip += 3;
        } else if (c < 0xE0) {
            if (in_left < 4)
                break;
            lits = c & 3;
            len = ((static_cast<size_t>(c & 0x0C) << 6) | ip[3]) + 5;
            dist = ((static_cast<size_t>(c & 0x10) << 12) | (static_cast<size_t>(ip[1]) << 8) | ip[2]) + 1;
            ip += 4;
        } else {
            // Literal run or end: the bytes follow the command byte.
            const size_t n = c >= 0xFC ? (c & 3) : ((c & 0x1F) + 1) * 4;
            const size_t out_left = static_cast<size_t>(oend - op);
            if (in_left - 1 < n || out_left < n)
                break;
            if (n != 0)
                std::memcpy(op, ip + 1, n);  // dst may be null when its capacity is 0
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
        if (static_cast<size_t>(iend - ip) < lits || out_left < lits + len)
            break;
        if (dist > static_cast<size_t>(op - dst) + lits)
            break;  // would reach before the output
        if (static_cast<size_t>(iend - ip) >= 4 && out_left >= 4) {
            std::memcpy(op, ip, 4);  // slack on both sides: one move for 0-3 bytes
        } else {
            for (size_t i = 0; i < lits; ++i)
                op[i] = ip[i];
        }
        ip += lits;
        op += lits;
        copy_match(op, dist, len, out_left - lits);
        op += len;
    }

    *produced = static_cast<size_t>(op - dst);
    return ended;
}
