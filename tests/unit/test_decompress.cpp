// test_decompress.cpp -- the chunk decoder against worked streams and a plain reference; compressor round trips
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Streamer/decompress.h"
#include "strtool/compress.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// Reads two-digit hex pairs and skips spaces, so "01 0A" gives {0x01, 0x0A}. A lone last digit is
// dropped because the loop needs two characters left.
Bytes hex(const std::string& text)
{
    Bytes out;
    for (size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

// The first byte picks the class: below 0x80 a short copy, to 0xBF medium, to 0xDF long, 0xE0 to
// 0xFB a literal run, and 0xFC to 0xFF the end. CLASS_COUNT sizes the per-class counters.
enum CommandClass { SHORT_COPY, MEDIUM_COPY, LONG_COPY, LITERAL_RUN, END, CLASS_COUNT };

// ok is set only when an end command is reached. out keeps what was produced even on failure, and
// commands counts the accepted commands of each class.
struct Decoded {
    bool ok;
    Bytes out;
    int commands[CLASS_COUNT];
};

// The byte-by-byte rule, kept as plain as it can be: the fast decoder must give the same
// result, the same stopping point, and the same verdict on every input.
Decoded reference_decode(const Bytes& in, size_t capacity)
{
    Decoded d{false, {}, {}};
    size_t ip = 0;
    // Running out of input without an end command leaves ok false, as does every early return
    // below.
    while (ip < in.size()) {
        const unsigned c = in[ip];
        size_t head, lits, len = 0, dist = 0;
        CommandClass cls;
        if (c < 0x80) {
            cls = SHORT_COPY;
            head = 2;
        } else if (c < 0xC0) {
            cls = MEDIUM_COPY;
            head = 3;
        } else if (c < 0xE0) {
            cls = LONG_COPY;
            head = 4;
        } else {
            cls = c >= 0xFC ? END : LITERAL_RUN;
            head = 1;
        }
        // The whole header must be present before any field is read; for example, a lone 0x80
        // stops with nothing added.
        if (in.size() - ip < head)
            return d;
        const uint8_t* b = &in[ip];
        switch (cls) {
        case SHORT_COPY:
            // Short copy: 0 to 3 literals, a length of 3 to 10, and a distance of 1 to 1024 built
            // from two high bits plus the next byte. For 0x7F 0xFF that is 3 literals, length 10
            // and distance 1024.
            lits = c & 3;
            len = ((c >> 2) & 7) + 3;
            dist = (((c >> 5) & 3) << 8 | b[1]) + 1;
            break;
        case MEDIUM_COPY:
            // Medium copy: the literal count is in the second byte's top two bits, the length runs
            // from 4 to 67, and the distance is 14 bits plus one, up to 16384.
            lits = b[1] >> 6;
            len = (c & 0x3F) + 4;
            dist = ((b[1] & 0x3F) << 8 | b[2]) + 1;
            break;
        case LONG_COPY:
            // Long copy: the length is 10 bits plus 5, from 5 to 1028, and the distance 17 bits
            // plus one, up to 131072. For C0 00 05 07 that is length 12 and distance 6.
            lits = c & 3;
            len = (((c >> 2) & 3) << 8 | b[3]) + 5;
            dist = (((c >> 4) & 1) << 16 | b[1] << 8 | b[2]) + 1;
            break;
        case LITERAL_RUN:
            // Literal runs come in multiples of 4: 0xE0 gives 4 and 0xFB gives 28 times 4, which
            // is 112.
            lits = ((c & 0x1F) + 1) * 4;
            break;
        default:
            // The end command carries its 0 to 3 literals in its low bits and copies nothing.
            lits = c & 3;
            break;
        }
        // Both sides subtract before comparing, so neither can wrap. All literals must be in the
        // input and the whole command must fit the capacity before anything is written, so a
        // refused command adds no bytes.
        if (in.size() - ip - head < lits || capacity - d.out.size() < lits + len)
            return d;
        // A copy may reach into this command's own literals, which are written first, but never
        // before the first output byte. With 4 bytes out and 1 literal, distance 5 is the farthest
        // allowed.
        if (dist > d.out.size() + lits)
            return d;
        ++d.commands[cls];
        ip += head;
        for (size_t i = 0; i < lits; ++i)
            d.out.push_back(in[ip++]);
        // Copying one byte at a time from the growing output makes a distance shorter than the
        // length repeat the last bytes: 01 00 61 gives 61 and then three more 61s.
        for (size_t i = 0; i < len; ++i)
            d.out.push_back(d.out[d.out.size() - dist]);
        // Returning here means bytes after the end command are never read.
        if (cls == END) {
            d.ok = true;
            return d;
        }
    }
    return d;
}

// Runs the decoder on exact-size heap copies, so that a read or write out of bounds shows
// under AddressSanitizer.
Decoded fast_decode(const Bytes& in, size_t capacity)
{
    Bytes src(in);
    Bytes dst(capacity);
    // Seeded with a nonzero value, so the checks below show whether the decoder sets the count on
    // every path, failure included.
    size_t produced = 12345;
    Decoded d{false, {}, {}};
    d.ok = decompress_chunk(src.data(), src.size(), dst.data(), dst.size(), &produced);
    EXPECT_LE(produced, capacity);
    // The count is clamped so that an overshoot, already flagged by EXPECT_LE, still makes a valid
    // range.
    d.out.assign(dst.begin(), dst.begin() + static_cast<long>(std::min(produced, capacity)));
    return d;
}

// The decoder must match the reference on the verdict, the length and every byte, for the same
// capacity.
void expect_same(const Bytes& in, size_t capacity, const char* what)
{
    const Decoded want = reference_decode(in, capacity);
    const Decoded got = fast_decode(in, capacity);
    EXPECT_EQ(got.ok, want.ok) << what;
    ASSERT_EQ(got.out.size(), want.out.size()) << what;
    ASSERT_TRUE(got.out == want.out) << what;
}

// Cuts the plain bytes into literal runs of at most 112 bytes, each a multiple of 4, and ends with
// an end command carrying the last 0 to 3 bytes. For example, 10 bytes give E1 with 8 bytes, then
// FE with 2.
Bytes literal_stream(const Bytes& plain)
{
    Bytes out;
    size_t i = 0;
    while (plain.size() - i >= 4) {
        const size_t n = std::min<size_t>((plain.size() - i) & ~size_t{3}, 112);
        out.push_back(static_cast<uint8_t>(0xE0 | (n / 4 - 1)));
        out.insert(out.end(), plain.begin() + static_cast<long>(i), plain.begin() + static_cast<long>(i + n));
        i += n;
    }
    out.push_back(static_cast<uint8_t>(0xFC | (plain.size() - i)));
    out.insert(out.end(), plain.begin() + static_cast<long>(i), plain.end());
    return out;
}

// A fixed seed gives the same bytes on every run, so a failure repeats.
Bytes random_bytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (uint8_t& x : b)
        x = static_cast<uint8_t>(rng());
    return b;
}

}  // namespace

TEST(Decompress, WorkedStreams)
{
    // 0xFB is the longest literal run, 112 bytes; the stream follows it with those bytes and a
    // bare end.
    Bytes run112 = hex("FB");
    Bytes plain112;
    for (int i = 0; i < 112; ++i)
        plain112.push_back(static_cast<uint8_t>(i * 7));
    run112.insert(run112.end(), plain112.begin(), plain112.end());
    run112.push_back(0xFC);

    struct Case {
        const char* name;
        Bytes in;
        Bytes out;
    };
    // In the medium case, 80 40 03 is length 4, 1 literal and distance 4. So after 61 62 63 64
    // comes the literal 58, then 62 63 64 58 copied, then FD with its one literal 21.
    const Case cases[] = {
        {"end alone", hex("FC"), {}},
        {"end with three literals", hex("FF 78 79 7A"), hex("78 79 7A")},
        {"short copy, distance 1", hex("01 00 61 FC"), hex("61 61 61 61")},
        {"run, medium copy with a literal, end with a literal", hex("E0 61 62 63 64 80 40 03 58 FD 21"),
         hex("61 62 63 64 58 62 63 64 58 21")},
        {"long copy, distance 6", hex("E1 61 62 63 64 65 66 67 68 C0 00 05 07 FC"),
         hex("61 62 63 64 65 66 67 68 63 64 65 66 67 68 63 64 65 66 67 68")},
        {"long copy, distance 5", hex("E1 61 62 63 64 65 66 67 68 C0 00 04 07 FC"),
         hex("61 62 63 64 65 66 67 68 64 65 66 67 68 64 65 66 67 68 64 65")},
        {"run of 4", hex("E0 01 02 03 04 FC"), hex("01 02 03 04")},
        {"run of 112", run112, plain112},
        {"short copy, longest, overlapping", hex("E0 0A 0B 0C 0D 1C 03 FC"),
         hex("0A 0B 0C 0D 0A 0B 0C 0D 0A 0B 0C 0D 0A 0B")},
        {"medium copy, length 67 from distance 2", hex("E0 01 02 03 04 BF 00 01 FC"),
         [] {
             Bytes b = hex("01 02 03 04");
             for (int i = 0; i < 67; ++i)
                 b.push_back(b[b.size() - 2]);
             return b;
         }()},
    };
    for (const Case& c : cases) {
        // Exact sizes: the decoder needs no slack. Then bytes after the end command (copies that
        // would lengthen the output) and a larger capacity, which must change nothing; with that
        // room the wide moves take over.
        for (size_t pad : {size_t{0}, size_t{128}}) {
            Bytes in(c.in);
            // Each pair of zero bytes would decode as a short copy of distance 1, so any read past
            // the end command would show up as longer output.
            in.insert(in.end(), pad, 0x00);
            const Decoded got = fast_decode(in, c.out.size() + pad);
            EXPECT_TRUE(got.ok) << c.name;
            EXPECT_EQ(got.out, c.out) << c.name;
        }
        // The same exact-size case is also checked against the reference.
        expect_same(c.in, c.out.size(), c.name);
    }
}

TEST(Decompress, FarCopiesReachBackAsEncoded)
{
    // 70000 literal bytes, then long copies with offset bit 16 set: distance 65537 and the
    // window's farthest, 131072, after more literals.
    struct Case {
        size_t before;
        const char* copy;
        size_t dist;
        size_t len;
    };
    // Field by field, D0 00 00 01 is length 6 at distance 65537, and DC FF FF FF is length 1028 at
    // distance 131072. D3 FF FF 00 is length 5 at distance 131072, with 3 literals.
    const Case cases[] = {
        {70000, "D0 00 00 01", 65537, 6},
        {140000, "DC FF FF FF", 131072, 1028},
        {140000, "D3 FF FF 00", 131072, 5},  // 3 literals before it come from the stream
    };
    for (const Case& c : cases) {
        const Bytes plain = random_bytes(c.before, 7);
        Bytes in = literal_stream(plain);
        // Both sizes are multiples of 4, so literal_stream ends in a bare 0xFC; removing that one
        // byte leaves only whole runs.
        in.pop_back();  // the end command: the copy goes before it
        const Bytes copy = hex(c.copy);
        // The copy's own literals, 0x40 upward, follow its header in the stream and go into the
        // expected output before the copied bytes.
        const size_t lits = copy[0] & 3;
        Bytes want(plain);
        in.insert(in.end(), copy.begin(), copy.end());
        for (size_t i = 0; i < lits; ++i) {
            in.push_back(static_cast<uint8_t>(0x40 + i));
            want.push_back(static_cast<uint8_t>(0x40 + i));
        }
        in.push_back(0xFC);
        // Built byte by byte, as the reference does, so overlap is handled the same way.
        for (size_t i = 0; i < c.len; ++i)
            want.push_back(want[want.size() - c.dist]);
        const Decoded got = fast_decode(in, want.size());
        EXPECT_TRUE(got.ok) << c.copy;
        EXPECT_TRUE(got.out == want) << c.copy;
    }
}

TEST(Decompress, BrokenLimitsStopAndSayFalse)
{
    struct Case {
        const char* name;
        Bytes in;
        size_t capacity;
        size_t produced;
    };
    // "copy one byte too far back" is 1 literal and distance 6 with only 5 bytes behind it. "end's
    // literals over capacity" needs 7 bytes where 6 fit. Both keep the 4 bytes already written.
    const Case cases[] = {
        {"empty input", {}, 16, 0},
        {"no end command", hex("E0 61 62 63 64"), 16, 4},
        {"short copy cut", hex("E0 61 62 63 64 01"), 16, 4},
        {"medium copy cut", hex("E0 61 62 63 64 80 40"), 16, 4},
        {"long copy cut", hex("E0 61 62 63 64 C0 00 00"), 16, 4},
        {"copy's literals cut", hex("E0 61 62 63 64 03 00 61"), 16, 4},
        {"literal run cut", hex("E1 61 62 63 64 65"), 16, 0},
        {"end's literals cut", hex("FF 78 79"), 16, 0},
        {"copy before the start", hex("00 00 FC"), 16, 0},
        {"copy one byte too far back", hex("E0 61 62 63 64 01 05 65 FC"), 16, 4},
        {"far copy over a short output", hex("E0 61 62 63 64 DC FF FF FF FC"), 2000, 4},
        {"run over capacity", hex("E0 61 62 63 64 FC"), 3, 0},
        {"copy over capacity", hex("01 00 61 FC"), 3, 0},
        {"end's literals over capacity", hex("E0 61 62 63 64 FF 01 02 03"), 6, 4},
        {"zero capacity", hex("FD 61"), 0, 0},
    };
    for (const Case& c : cases) {
        const Decoded got = fast_decode(c.in, c.capacity);
        EXPECT_FALSE(got.ok) << c.name;
        EXPECT_EQ(got.out.size(), c.produced) << c.name;
        expect_same(c.in, c.capacity, c.name);
    }

    size_t produced = 99;
    EXPECT_FALSE(decompress_chunk(nullptr, 10, nullptr, 0, &produced));  // no source: no end command
    EXPECT_EQ(produced, 0u);
}

// The fixed seed makes every round repeat exactly.
TEST(Decompress, RandomCommandStreamsMatchTheReference)
{
    // Mostly well-formed streams with every class, every kind of distance (one byte, short
    // periods, overlapping, wide) and bytes after the end; now and then a distance too far or
    // a stream cut short. Each is decoded with room to spare, a little either side of what it
    // expands to, and too little, so that the wide moves meet every limit.
    std::mt19937 rng(2024);
    for (int round = 0; round < 4000; ++round) {
        Bytes in;
        size_t out = 0;
        const int commands = 1 + static_cast<int>(rng() % 40);
        for (int k = 0; k < commands; ++k) {
            const unsigned cls = rng() % 4;
            if (cls == 3) {
                const unsigned n = rng() % 28;
                in.push_back(static_cast<uint8_t>(0xE0 | n));
                for (unsigned i = 0; i < (n + 1) * 4; ++i)
                    in.push_back(static_cast<uint8_t>(rng()));
                out += (n + 1) * 4;
                continue;
            }
            // Each class's widest distance matches its encoding: 1024, 16384 and 131072.
            const size_t max_dist = cls == 0 ? 1024 : cls == 1 ? 16384 : 131072;
            const size_t lits = rng() % 4;
            const size_t len = cls == 0   ? 3 + rng() % 8
                               : cls == 1 ? 4 + rng() % 64
                                          : 5 + (rng() % 4 ? rng() % 40 : rng() % 1024);
            const unsigned shape = rng() % 8;
            // reach is how far back a valid copy may go: the output so far plus this copy's
            // literals, capped by the class. Shape 0 lifts it to the class maximum so that some
            // copies point before the start. A reach of 0, as for a first copy without literals,
            // is raised as well, since the modulo below needs a nonzero divisor.
            size_t reach = std::min(out + lits, max_dist);
            if (shape == 0 || reach == 0)
                reach = max_dist;  // may reach before the start
            // Shape 1 keeps the distance within 15, where copies overlap their own output.
            const size_t dist = shape == 1 ? 1 + rng() % std::min<size_t>(reach, 15) : 1 + rng() % reach;
            const size_t off = dist - 1;
            if (cls == 0) {
                // Lays out the fields as the reference reads them. For off 0x3FF, length 10 and 3
                // literals the bytes are 0x7F 0xFF, which decode back to distance 1024.
                in.push_back(static_cast<uint8_t>(((off >> 3) & 0x60) | ((len - 3) << 2) | lits));
                in.push_back(static_cast<uint8_t>(off));
            } else if (cls == 1) {
                in.push_back(static_cast<uint8_t>(0x80 | (len - 4)));
                in.push_back(static_cast<uint8_t>((lits << 6) | (off >> 8)));
                in.push_back(static_cast<uint8_t>(off));
            } else {
                // Bit 16 of off moves to bit 4, and bits 8 and 9 of the length less 5 move to bits
                // 2 and 3, with the low 8 bits in the last byte.
                in.push_back(static_cast<uint8_t>(0xC0 | ((off >> 12) & 0x10) | (((len - 5) >> 6) & 0x0C) | lits));
                in.push_back(static_cast<uint8_t>(off >> 8));
                in.push_back(static_cast<uint8_t>(off));
                in.push_back(static_cast<uint8_t>(len - 5));
            }
            for (size_t i = 0; i < lits; ++i)
                in.push_back(static_cast<uint8_t>(rng()));
            out += lits + len;
        }
        const unsigned end_lits = rng() % 4;
        in.push_back(static_cast<uint8_t>(0xFC | end_lits));
        // The end's literals plus up to 39 more bytes follow it; a correct decoder never reads
        // these.
        for (size_t i = 0, n = end_lits + rng() % 40; i < n; ++i)
            in.push_back(static_cast<uint8_t>(rng()));
        // One stream in eight is cut at a random point. in is never empty here, since the end byte
        // is always present.
        if (rng() % 8 == 0)
            in.resize(rng() % in.size());

        // With SIZE_MAX the reference's subtracting checks still hold, so this gives the unlimited
        // expansion. The three capacities then lie above it, near it and below it, and the
        // subtraction is floored at zero.
        const size_t expands_to = reference_decode(in, SIZE_MAX).out.size();
        for (size_t capacity :
             {expands_to + 200, expands_to + rng() % 40, expands_to - std::min<size_t>(expands_to, rng() % 40)}) {
            expect_same(in, capacity, "random stream");
            // Stops at the first fatal failure instead of repeating it across thousands of rounds.
            if (HasFatalFailure())
                return;
        }
    }
}

TEST(Compress, RoundTripsThroughTheDecoder)
{
    struct Input {
        const char* name;
        Bytes (*make)(size_t n);
        bool every_class;  // at 300000 bytes the stream must use every command class
        bool tiny;         // from 65536 bytes on, it must shrink more than 200 times
    };
    const Input inputs[] = {
        {"random", [](size_t n) { return random_bytes(n, 11); }, false, false},
        {"zeros", [](size_t n) { return Bytes(n, 0); }, false, true},
        {"short periods",
         [](size_t n) {
             Bytes b(n);
             for (size_t i = 0; i < n; ++i)
                 b[i] = static_cast<uint8_t>((i % (3 + (i / 5000) % 9)) * 37);
             return b;
         },
         false, false},
        {"words",
         [](size_t n) {
             static const char* const words[] = {"stream ",      "segment ", "branch ", "the ",   "chunk ",
                                                 "alternative ", "of ",      "copy\n",  "music ", "a "};
             std::mt19937 rng(5);
             Bytes b;
             while (b.size() < n) {
                 const char* w = words[rng() % 10];
                 b.insert(b.end(), w, w + std::char_traits<char>::length(w));
             }
             b.resize(n);
             return b;
         },
         false, false},
        {"noisy 16-bit tone",
         [](size_t n) {
             // Few and short matches among literals: the compressor weighs copies against runs.
             std::mt19937 rng(17);
             Bytes b(n);
             for (size_t i = 0; i + 1 < n; i += 2) {
                 const int v =
                     static_cast<int>(3000 * std::sin(static_cast<double>(i) * 0.02)) + static_cast<int>(rng() % 64);
                 b[i] = static_cast<uint8_t>(v);
                 b[i + 1] = static_cast<uint8_t>(v >> 8);
             }
             return b;
         },
         false, false},
        {"random over 16 symbols",
         [](size_t n) {
             // Many short copies that just pay, overlapping each other, of every class.
             std::mt19937 rng(19);
             Bytes b(n);
             for (uint8_t& x : b)
                 x = static_cast<uint8_t>(rng() % 16);
             return b;
         },
         false, false},
        {"blocks repeated from the window's edge",
         [](size_t n) {
             // Random data with copies of blocks of varied length from 200 to 131072 bytes back.
             Bytes b = random_bytes(n, 13);
             const size_t dists[] = {1024, 16384, 65537, 131072, 3000, 200};
             const size_t lens[] = {2000, 50, 7, 300};
             for (size_t at = 0, k = 0; at + 2000 < n; at += 3001, ++k) {
                 const size_t d = dists[k % 6];
                 if (at >= d)
                     for (size_t i = 0; i < lens[k % 4]; ++i)
                         b[at + i] = b[at + i - d];
             }
             return b;
         },
         true, false},
    };
    const size_t sizes[] = {0, 1, 3, 4, 7, 8, 9, 100, 1000, 4097, 65536, 131071, 131072, 131073, 300000};
    for (const Input& input : inputs) {
        for (size_t n : sizes) {
            const Bytes plain = input.make(n);
            // The room is n plus n/64 plus 16 bytes; every input, random bytes included, must
            // compress into it, since 0 means it did not fit.
            Bytes packed(n + n / 64 + 16);
            const size_t packed_len = compress_chunk(plain.data(), plain.size(), packed.data(), packed.size());
            ASSERT_GT(packed_len, 0u) << input.name << " " << n;
            packed.resize(packed_len);
            // Decoded with exactly n bytes of capacity, so any overrun by the decoder shows.
            const Decoded got = fast_decode(packed, n);
            EXPECT_TRUE(got.ok) << input.name << " " << n;
            ASSERT_TRUE(got.out == plain) << input.name << " " << n;
            const Decoded ref = reference_decode(packed, n);
            EXPECT_TRUE(ref.ok && ref.out == plain) << input.name << " " << n;
            // At 300000 bytes the blocks input must use all five classes, the end command
            // included.
            if (input.every_class && n == 300000) {
                for (int cls = 0; cls < CLASS_COUNT; ++cls)
                    EXPECT_GT(ref.commands[cls], 0) << "command class " << cls << " unused";
            }
            if (input.tiny && n >= 65536) {
                EXPECT_LT(packed_len, n / 200) << input.name;
            }
        }
    }
}

TEST(Compress, RefusesWhenTheOutputDoesNotFit)
{
    const Bytes plain = random_bytes(5000, 3);
    Bytes room(plain.size() * 2);
    const size_t need = compress_chunk(plain.data(), plain.size(), room.data(), room.size());
    ASSERT_GT(need, 0u);
    // With exactly enough room the same length must come back; with one byte less, one byte or
    // none, the result must be 0.
    for (size_t cap : {need, need - 1, size_t{1}, size_t{0}}) {
        Bytes exact(cap);  // exact size: a write past it shows under AddressSanitizer
        const size_t got = compress_chunk(plain.data(), plain.size(), exact.data(), exact.size());
        EXPECT_EQ(got, cap == need ? need : 0u) << cap;
    }
}
