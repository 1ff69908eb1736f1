// bench_codec.cpp -- the chunk codec against LZ4 on the same inputs: decode speed, compressed size, compress speed
#include <benchmark/benchmark.h>
#include <lz4.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Streamer/decompress.h"
#include "strtool/compress.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// The values 0, 1 and 2 travel through state.range(0) and are cast back here; make_input treats
// any value other than TEXT or BINARY as AUDIO.
enum InputKind { TEXT, BINARY, AUDIO };

// Sentences from a word list with a skewed choice, as in descriptions and scripts.
Bytes make_text(size_t n)
{
    static const char* const words[] = {
        "the",     "of",      "and",   "to",      "a",      "in",     "stream",    "segment", "music",   "level",
        "branch",  "is",      "that",  "for",     "it",     "as",     "with",      "was",     "on",      "be",
        "at",      "by",      "this",  "had",     "not",    "are",    "but",       "from",    "or",      "have",
        "an",      "they",    "which", "one",     "you",    "were",   "her",       "all",     "she",     "there",
        "would",   "their",   "we",    "him",     "been",   "has",    "when",      "who",     "will",    "more",
        "no",      "if",      "out",   "so",      "said",   "what",   "up",        "its",     "about",   "into",
        "than",    "them",    "can",   "only",    "other",  "new",    "some",      "could",   "time",    "these",
        "two",     "may",     "then",  "do",      "first",  "any",    "my",        "now",     "such",    "like",
        "our",     "over",    "man",   "me",      "even",   "most",   "made",      "after",   "also",    "did",
        "many",    "before",  "must",  "through", "hangar", "engage", "aftermath", "pilot",   "carrier", "squadron",
        "mission", "briefing"};
    const size_t count = sizeof(words) / sizeof(words[0]);
    // A fixed seed makes every call with the same n return the same bytes, so all four benchmarks
    // see identical inputs for each argument pair.
    std::mt19937 rng(1);
    Bytes out;
    out.reserve(n + 32);
    int in_sentence = 0;
    while (out.size() < n) {
        // u runs from 0 to 0.9999, and u^2.5 favours the early words: u = 0.5 gives 0.177 * count,
        // which is index 18 ("on"), and u = 0.9999 still stays below count.
        const size_t pick = static_cast<size_t>(std::pow(static_cast<double>(rng() % 10000) / 10000.0, 2.5) * count);
        const char* w = words[pick];
        std::string word(w);
        // Subtracting 32 uppercases the first ASCII letter of a sentence's first word; every
        // listed word starts lowercase.
        if (in_sentence == 0)
            word[0] = static_cast<char>(word[0] - 32);
        out.insert(out.end(), word.begin(), word.end());
        ++in_sentence;
        // A sentence ends only after at least five words, and then with a 1 in 9 chance per word;
        // one ending in five is a newline instead of a space.
        if (in_sentence > 4 && rng() % 9 == 0) {
            out.push_back('.');
            out.push_back(rng() % 5 == 0 ? '\n' : ' ');
            in_sentence = 0;
        } else {
            // About one separator in 14 is a comma, which gets a space after it.
            out.push_back(rng() % 14 == 0 ? ',' : ' ');
            if (out.back() == ',')
                out.push_back(' ');
        }
    }
    // The loop overshoots n by at most one word and its separator, so this cut can split a word.
    out.resize(n);
    return out;
}

// Game data tables: fixed-size records with counters, small enums, fixed-point values and
// names, with some noise between tables.
Bytes make_binary(size_t n)
{
    std::mt19937 rng(2);
    Bytes out;
    out.reserve(n + 64);
    uint32_t id = 1000;
    while (out.size() < n) {
        // About one step in 64 writes 48 random bytes instead of a record, which breaks up the
        // runs of repeated structure.
        if (rng() % 64 == 0) {
            for (int i = 0; i < 48; ++i)
                out.push_back(static_cast<uint8_t>(rng()));
            continue;
        }
        // The record is zeroed, so bytes 18-19 and the tail after the name stay zero. The layout
        // is id at 0, kind at 4, x at 8, y at 12, flags at 16 and the name from 20; the longest
        // names end at byte 26.
        uint8_t rec[32] = {};
        const uint32_t kind = rng() % 6;
        // x lies in [-2048, 2047]; y is a multiple of 16 from 0 to 4080.
        const int32_t x = static_cast<int32_t>(rng() % 4096) - 2048, y = static_cast<int32_t>(rng() % 256) * 16;
        const uint16_t flags = static_cast<uint16_t>(1u << (rng() % 5));
        std::memcpy(rec, &id, 4);
        std::memcpy(rec + 4, &kind, 4);
        std::memcpy(rec + 8, &x, 4);
        std::memcpy(rec + 12, &y, 4);
        std::memcpy(rec + 16, &flags, 2);
        static const char* const names[] = {"FIGHTER", "BOMBER", "TURRET", "DEPOT", "CARRIER", "MINE"};
        std::memcpy(rec + 20, names[kind], std::strlen(names[kind]));
        out.insert(out.end(), rec, rec + 32);
        // ids rise by 1 to 3 per record, giving near-sequential counters.
        id += 1 + rng() % 3;
    }
    // Truncation can leave a partial record or noise run at the end.
    out.resize(n);
    return out;
}

// 16-bit stereo music at 22050 Hz: a few decaying tones with a little noise and short rests.
Bytes make_audio(size_t n)
{
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0.0, 40.0);
    Bytes out(n);
    // One frame is 4 bytes, left then right int16. Any 1 to 3 trailing bytes of n stay zero.
    const size_t frames = n / 4;
    double freq = 220.0, phase = 0.0, amp = 0.0;
    for (size_t f = 0; f < frames; ++f) {
        // 5512 frames is a quarter of 22050.
        if (f % 5512 == 0) {  // a new note every quarter second, now and then a rest
            // k = rng() % 36 spans three octaves, from 110 Hz (k = 0) to about 831 Hz (k = 35).
            freq = 110.0 * std::pow(2.0, static_cast<double>(rng() % 36) / 12.0);
            // One note in six is a rest with amplitude 0.
            amp = rng() % 6 == 0 ? 0.0 : 9000.0;
        }
        // Over one note the decay factor is 0.99985^5512, about 0.44, so 9000 falls to roughly
        // 3900.
        amp *= 0.99985;
        phase += 2.0 * 3.14159265358979323846 * freq / 22050.0;
        // The peak of sin + 0.3 sin(2x) is below 1.3, so s stays under 11700 in magnitude and fits
        // int16 even with the noise added.
        const double s = amp * (std::sin(phase) + 0.3 * std::sin(2.0 * phase));
        // Noise is added only while amp > 1, so rests encode as exact zero samples.
        const double left = s + (amp > 1.0 ? noise(rng) : 0.0);
        const double right = 0.8 * s + (amp > 1.0 ? noise(rng) : 0.0);
        const int16_t l = static_cast<int16_t>(std::lround(left)), r = static_cast<int16_t>(std::lround(right));
        std::memcpy(&out[f * 4], &l, 2);
        std::memcpy(&out[f * 4 + 2], &r, 2);
    }
    return out;
}

Bytes make_input(InputKind kind, size_t n)
{
    switch (kind) {
    case TEXT:
        return make_text(n);
    case BINARY:
        return make_binary(n);
    default:
        return make_audio(n);
    }
}

// The buffer is the input plus 1/64 of it plus 16 bytes: 65536 gives 66576. It is then shrunk to
// the length compress_chunk returns.
Bytes pack_ours(const Bytes& plain)
{
    Bytes packed(plain.size() + plain.size() / 64 + 16);
    packed.resize(compress_chunk(plain.data(), plain.size(), packed.data(), packed.size()));
    return packed;
}

Bytes pack_lz4(const Bytes& plain)
{
    // LZ4_compressBound is LZ4's worst-case output size, so the compression never runs short of
    // room; the vector is then cut to the byte count LZ4_compress_default returns.
    Bytes packed(static_cast<size_t>(LZ4_compressBound(static_cast<int>(plain.size()))));
    packed.resize(static_cast<size_t>(
        LZ4_compress_default(reinterpret_cast<const char*>(plain.data()), reinterpret_cast<char*>(packed.data()),
                             static_cast<int>(plain.size()), static_cast<int>(packed.size()))));
    return packed;
}

void set_sizes(benchmark::State& state, const Bytes& plain, const Bytes& ours, const Bytes& lz4)
{
    state.counters["plain"] = static_cast<double>(plain.size());
    state.counters["ours"] = static_cast<double>(ours.size());
    state.counters["lz4"] = static_cast<double>(lz4.size());
    // A ratio below 1 means our output is smaller: 30000 / 40000 gives 0.75.
    state.counters["ours/lz4"] = static_cast<double>(ours.size()) / static_cast<double>(lz4.size());
}

void BM_DecodeOurs(benchmark::State& state)
{
    // Input generation and packing happen before the timed loop, so only decoding is measured.
    const Bytes plain = make_input(static_cast<InputKind>(state.range(0)), static_cast<size_t>(state.range(1)));
    const Bytes packed = pack_ours(plain);
    Bytes out(plain.size());
    size_t produced = 0;
    for (auto _ : state) {
        const bool ok = decompress_chunk(packed.data(), packed.size(), out.data(), out.size(), &produced);
        benchmark::DoNotOptimize(ok);
        // ClobberMemory makes the writes into out observable, so the decode cannot be dropped as
        // dead work.
        benchmark::ClobberMemory();
    }
    // This check runs after timing, on the last iteration's output; a mismatch marks the run as
    // failed rather than aborting.
    if (produced != plain.size() || out != plain)
        state.SkipWithError("round trip differs");
    // Throughput counts uncompressed bytes, so MB/s compares directly across both codecs and both
    // directions.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(plain.size()));
}

void BM_DecodeLZ4(benchmark::State& state)
{
    const Bytes plain = make_input(static_cast<InputKind>(state.range(0)), static_cast<size_t>(state.range(1)));
    const Bytes packed = pack_lz4(plain);
    Bytes out(plain.size());
    // LZ4 returns a negative int on error; cast to size_t, that can never equal plain.size(), so a
    // failed decode is reported by the check below.
    int produced = 0;
    for (auto _ : state) {
        produced =
            LZ4_decompress_safe(reinterpret_cast<const char*>(packed.data()), reinterpret_cast<char*>(out.data()),
                                static_cast<int>(packed.size()), static_cast<int>(out.size()));
        benchmark::DoNotOptimize(produced);
        benchmark::ClobberMemory();
    }
    if (static_cast<size_t>(produced) != plain.size() || out != plain)
        state.SkipWithError("round trip differs");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(plain.size()));
}

void BM_CompressOurs(benchmark::State& state)
{
    const Bytes plain = make_input(static_cast<InputKind>(state.range(0)), static_cast<size_t>(state.range(1)));
    Bytes out(plain.size() + plain.size() / 64 + 16);
    for (auto _ : state) {
        const size_t n = compress_chunk(plain.data(), plain.size(), out.data(), out.size());
        benchmark::DoNotOptimize(n);
    }
    // The sizes come from fresh compressions outside the timed loop, so both compress benchmarks
    // report the same four counters for each input.
    set_sizes(state, plain, pack_ours(plain), pack_lz4(plain));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(plain.size()));
}

void BM_CompressLZ4(benchmark::State& state)
{
    const Bytes plain = make_input(static_cast<InputKind>(state.range(0)), static_cast<size_t>(state.range(1)));
    Bytes out(static_cast<size_t>(LZ4_compressBound(static_cast<int>(plain.size()))));
    for (auto _ : state) {
        const int n =
            LZ4_compress_default(reinterpret_cast<const char*>(plain.data()), reinterpret_cast<char*>(out.data()),
                                 static_cast<int>(plain.size()), static_cast<int>(out.size()));
        benchmark::DoNotOptimize(n);
    }
    set_sizes(state, plain, pack_ours(plain), pack_lz4(plain));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(plain.size()));
}

// Arguments: input kind (0 text, 1 binary, 2 16-bit audio), input size.
void codec_args(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"kind", "size"});
    // There are 3 kinds times 2 sizes (65536 and 1048576 bytes), which gives six runs per
    // benchmark.
    for (int kind : {TEXT, BINARY, AUDIO})
        for (int size : {64 << 10, 1 << 20})
            b->Args({kind, size});
}

}  // namespace

// All four benchmarks share codec_args, so decode and compress rows line up for each kind and
// size.
BENCHMARK(BM_DecodeOurs)->Apply(codec_args);
BENCHMARK(BM_DecodeLZ4)->Apply(codec_args);
BENCHMARK(BM_CompressOurs)->Apply(codec_args);
BENCHMARK(BM_CompressLZ4)->Apply(codec_args);

BENCHMARK_MAIN();
