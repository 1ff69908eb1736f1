// compress.cpp -- strtool's chunk compressor: lazy matching over hash chains, 131072-byte window
#include "strtool/compress.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr size_t WINDOW = 131072;  // farthest distance a long copy reaches
constexpr size_t SHORT_MAX_DIST = 1024;
constexpr size_t MEDIUM_MAX_DIST = 16384;
constexpr size_t SHORT_MAX_LEN = 10;
constexpr size_t MEDIUM_MAX_LEN = 67;
constexpr size_t LONG_MAX_LEN = 1028;
constexpr size_t RUN_MAX = 112;      // longest literal run
constexpr int MAX_CHAIN = 32;        // candidates tried per position: the speed/size trade
constexpr size_t GOOD_ENOUGH = 192;  // a match this long ends the search at once
constexpr size_t LAZY_LIMIT = 48;    // a match this long is taken without looking one byte on

struct Match {
    size_t len;  // 0: none
    size_t dist;
    long gain;  // bytes saved against storing the same bytes as literals
};

// Shortest copy worth a command at this distance (shorter ones cost as much as literals).
size_t min_len(size_t dist)
{
    return dist <= SHORT_MAX_DIST ? 3 : dist <= MEDIUM_MAX_DIST ? 4 : 5;
}

size_t match_cost(size_t len, size_t dist)
{
    if (dist <= SHORT_MAX_DIST && len <= SHORT_MAX_LEN)
        return 2;
    if (dist <= MEDIUM_MAX_DIST && len <= MEDIUM_MAX_LEN)
        return 3;
    return 4 * ((len + LONG_MAX_LEN - 1) / LONG_MAX_LEN);
}

inline uint32_t read32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline uint64_t read64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Length of the common run of a and b, b ahead of a, up to limit bytes.
inline size_t common_length(const uint8_t* a, const uint8_t* b, size_t limit)
{
    size_t n = 0;
    while (n + 8 <= limit) {
        const uint64_t x = read64(a + n) ^ read64(b + n);
        if (x != 0)
            return n + static_cast<size_t>(__builtin_ctzll(x) >> 3);  // little-endian host
        n += 8;
    }
    while (n < limit && a[n] == b[n])
        ++n;
    return n;
}

struct Finder {
    const uint8_t* src;
    size_t len;
    int hash_bits;
    size_t prev_mask;
    std::vector<int32_t> head;   // newest position per 4-byte hash, -1 when none
    std::vector<int32_t> head3;  // newest position per 3-byte hash, for 3-byte short copies
    std::vector<int32_t> prev;   // older position with the same 4-byte hash, per position
};

inline uint32_t hash4(const Finder& f, const uint8_t* p)
{
    return (read32(p) * 2654435761u) >> (32 - f.hash_bits);
}

inline uint32_t hash3(const Finder& f, const uint8_t* p)
{
    return ((read32(p) & 0xFFFFFFu) * 2654435761u) >> (32 - f.hash_bits);
}

// Positions need 4 readable bytes to be hashed.
inline void insert(Finder& f, size_t pos)
{
    const uint32_t h = hash4(f, f.src + pos);
    f.prev[pos & f.prev_mask] = f.head[h];
    f.head[h] = static_cast<int32_t>(pos);
    f.head3[hash3(f, f.src + pos)] = static_cast<int32_t>(pos);
}

inline void consider(Match& best, size_t len, size_t dist)
{
    if (len < min_len(dist))
        return;
    const long gain = static_cast<long>(len) - static_cast<long>(match_cost(len, dist));
    if (gain > best.gain)
        best = Match{len, dist, gain};
}

// Best match for pos among the positions already inserted, before pos itself is inserted.
Match find_match(const Finder& f, size_t pos)
{
    Match best{0, 0, 0};
    const uint8_t* cur = f.src + pos;
    const size_t limit = f.len - pos;
    const uint32_t first4 = read32(cur);
    int32_t cand = f.head[hash4(f, cur)];
    for (int tries = MAX_CHAIN; cand >= 0 && tries > 0; --tries) {
        const size_t c = static_cast<size_t>(cand);
        const size_t dist = pos - c;
        if (dist > WINDOW)
            break;
        // Only a candidate that beats the best so far in its byte at best.len is worth a full compare.
        if (read32(f.src + c) == first4 &&
            (best.len == 0 || (best.len < limit && f.src[c + best.len] == cur[best.len]))) {
            const size_t len = 4 + common_length(f.src + c + 4, cur + 4, limit - 4);
            consider(best, len, dist);
            if (len >= GOOD_ENOUGH || len == limit)
                break;
        }
        const int32_t next = f.prev[c & f.prev_mask];
        if (next >= cand)
            break;  // slot reused by a newer position: the chain ends here
        cand = next;
    }
    if (best.len == 0) {
        const int32_t c3 = f.head3[hash3(f, cur)];
        if (c3 >= 0 && pos - static_cast<size_t>(c3) <= SHORT_MAX_DIST) {
            const size_t c = static_cast<size_t>(c3);
            consider(best, common_length(f.src + c, cur, limit), pos - c);
        }
    }
    return best;
}

struct Writer {
    uint8_t* out;
    uint8_t* end;
    bool full;  // a command did not fit
};

inline bool reserve(Writer& w, size_t n)
{
    if (w.full || static_cast<size_t>(w.end - w.out) < n) {
        w.full = true;
        return false;
    }
    return true;
}

// Writes literals as runs of multiples of four; returns how many (0-3) are left for the next command.
size_t put_runs(Writer& w, const uint8_t*& lit, size_t count)
{
    while (count >= 4) {
        const size_t n = count < RUN_MAX ? (count & ~size_t{3}) : RUN_MAX;
        if (!reserve(w, 1 + n))
            return 0;
        *w.out++ = static_cast<uint8_t>(0xE0 | (n / 4 - 1));
        std::memcpy(w.out, lit, n);
        w.out += n;
        lit += n;
        count -= n;
    }
    return count;
}

// Literals, then a copy of len bytes from dist back, split into as many commands as it needs.
void put_match(Writer& w, const uint8_t* lit, size_t lit_count, size_t len, size_t dist)
{
    size_t lits = put_runs(w, lit, lit_count);
    const size_t off = dist - 1;
    while (len > 0) {
        size_t take;
        uint8_t cmd[4];
        size_t cmd_len;
        if (dist <= SHORT_MAX_DIST && len <= SHORT_MAX_LEN) {
            take = len;
            cmd[0] = static_cast<uint8_t>(((off >> 3) & 0x60) | ((take - 3) << 2) | lits);
            cmd[1] = static_cast<uint8_t>(off);
            cmd_len = 2;
        } else if (dist <= MEDIUM_MAX_DIST && len <= MEDIUM_MAX_LEN) {
            take = len;
            cmd[0] = static_cast<uint8_t>(0x80 | (take - 4));
            cmd[1] = static_cast<uint8_t>((lits << 6) | (off >> 8));
            cmd[2] = static_cast<uint8_t>(off);
            cmd_len = 3;
        } else {
            take = len < LONG_MAX_LEN ? len : LONG_MAX_LEN;
            const size_t rest = len - take;
            if (rest > 0 && rest < min_len(dist))
                take -= min_len(dist) - rest;  // leave a codable rest
            const size_t field = take - 5;
            cmd[0] = static_cast<uint8_t>(0xC0 | ((off >> 12) & 0x10) | ((field >> 6) & 0x0C) | lits);
            cmd[1] = static_cast<uint8_t>(off >> 8);
            cmd[2] = static_cast<uint8_t>(off);
            cmd[3] = static_cast<uint8_t>(field);
            cmd_len = 4;
        }
        if (!reserve(w, cmd_len + lits))
            return;
        std::memcpy(w.out, cmd, cmd_len);
        w.out += cmd_len;
        for (size_t i = 0; i < lits; ++i)
            *w.out++ = lit[i];
        lit += lits;
        lits = 0;
        len -= take;
    }
}

void put_end(Writer& w, const uint8_t* lit, size_t lit_count)
{
    const size_t lits = put_runs(w, lit, lit_count);
    if (!reserve(w, 1 + lits))
        return;
    *w.out++ = static_cast<uint8_t>(0xFC | lits);
    for (size_t i = 0; i < lits; ++i)
        *w.out++ = lit[i];
}

// A copy that saves a single byte, found inside a stretch of literals: whether it pays depends
// on the run commands the literals around it need, which only the end of the stretch tells.
struct Option {
    size_t pos;
    size_t len;
    size_t dist;
    size_t cost;
};

// Bytes that t literals cost ahead of a copy or end command (which carries the last 0-3).
size_t literal_cost(size_t t)
{
    return t + ((t & ~size_t{3}) + RUN_MAX - 1) / RUN_MAX;
}

// Chooses among the options in the literals [start, end) the set that costs least, writes those
// copies with the literals before them, and returns where the literals still to write begin.
size_t put_options(Writer& w, const uint8_t* src, size_t start, size_t end, std::vector<Option>& options)
{
    if (options.empty())
        return start;
    // Options that run into the copy after the stretch are out (their ends are not in order).
    options.erase(
        std::remove_if(options.begin(), options.end(), [end](const Option& o) { return o.pos + o.len > end; }),
        options.end());
    const size_t k = options.size();
    std::vector<size_t> best(k);  // least cost of [start, end of option j) with option j taken last
    std::vector<long> from(k);    // the option taken before j, -1 for none
    for (size_t j = 0; j < k; ++j) {
        const Option& o = options[j];
        best[j] = literal_cost(o.pos - start) + o.cost;
        from[j] = -1;
        for (size_t i = j > 32 ? j - 32 : 0; i < j; ++i) {  // nearer ones only: costs barely couple further
            const size_t i_end = options[i].pos + options[i].len;
            if (i_end > o.pos)
                continue;
            const size_t c = best[i] + literal_cost(o.pos - i_end) + o.cost;
            if (c < best[j]) {
                best[j] = c;
                from[j] = static_cast<long>(i);
            }
        }
    }
    long last = -1;
    size_t least = literal_cost(end - start);
    for (size_t j = 0; j < k; ++j) {
        const size_t c = best[j] + literal_cost(end - (options[j].pos + options[j].len));
        if (c < least) {
            least = c;
            last = static_cast<long>(j);
        }
    }
    std::vector<size_t> taken;
    for (long j = last; j >= 0; j = from[static_cast<size_t>(j)])
        taken.push_back(static_cast<size_t>(j));
    size_t lit = start;
    for (size_t t = taken.size(); t-- > 0;) {
        const Option& o = options[taken[t]];
        put_match(w, src + lit, o.pos - lit, o.len, o.dist);
        lit = o.pos + o.len;
    }
    options.clear();
    return lit;
}

}  // namespace

size_t compress_chunk(const uint8_t* src, size_t src_len, uint8_t* dst, size_t dst_capacity)
{
    if (src_len > 0x7FFFFFFF)
        return 0;  // positions are kept as 32-bit values
    Writer w{dst, dst + dst_capacity, false};
    size_t lit_start = 0;

    if (src_len >= 8) {
        Finder f;
        f.src = src;
        f.len = src_len;
        f.hash_bits = 10;
        while (f.hash_bits < 16 && (size_t{1} << f.hash_bits) < src_len)
            ++f.hash_bits;
        size_t prev_size = 1;
        while (prev_size < src_len && prev_size < WINDOW)
            prev_size <<= 1;
        f.prev_mask = prev_size - 1;
        f.head.assign(size_t{1} << f.hash_bits, -1);
        f.head3.assign(size_t{1} << f.hash_bits, -1);
        f.prev.assign(prev_size, -1);

        const size_t last = src_len - 4;  // last position that can be hashed
        std::vector<Option> options;
        size_t pos = 0;
        while (pos <= last && !w.full) {
            Match m = find_match(f, pos);
            insert(f, pos);
            if (m.len != 0 && m.gain < 2 && pos - lit_start >= 4) {
                // Inside literals a copy that saves one byte may cost a run command as much.
                options.push_back(Option{pos, m.len, m.dist, match_cost(m.len, m.dist)});
                m.len = 0;
            }
            if (m.len == 0) {
                ++pos;
                continue;
            }
            // Lazy step: a better match one byte on wins over this one plus a literal.
            while (m.len < LAZY_LIMIT && pos + 1 <= last) {
                const Match next = find_match(f, pos + 1);
                if (next.gain <= m.gain)
                    break;
                ++pos;
                insert(f, pos);
                m = next;
            }
            lit_start = put_options(w, src, lit_start, pos, options);
            put_match(w, src + lit_start, pos - lit_start, m.len, m.dist);
            const size_t end = pos + m.len;
            for (++pos; pos < end && pos <= last; ++pos)
                insert(f, pos);
            pos = end;
            lit_start = end;
        }
        lit_start = put_options(w, src, lit_start, src_len, options);
    }
    put_end(w, src + lit_start, src_len - lit_start);
    return w.full ? 0 : static_cast<size_t>(w.out - dst);
}
