// mix.cpp -- the inner mixing loop: every playing record into one 16-bit stereo region
//
// The rule each record follows, output frame by output frame:
//   fetch the source frame at position (at end: back to start with MIX_LOOP, else stop),
//   contribution = 8-bit sample * gain8, or the high 16 bits of 16-bit sample * gain16,
//   out = clamp(out + contribution) per channel,
//   t = (fraction + step) & 0xFFFF; fraction = t & 255; position += (t >> 8) frames,
//   and the next output frame fetches again only if the position moved.
// Records are added in index order, each clamping on its own.
//
// The loops below give exactly that result, a run of output frames at a time. Within a run that
// stays inside the data, output frame i takes source frame (fraction + i * step) >> 8, and the
// run as a whole moves the position by (fraction + n * step) >> 8 frames. Each source format has
// its own loops; SSE2 does four output frames at once, where pmulhw is the high half of the
// 16-bit product, pmullw the whole 8-bit product and paddsw the clamped add:
//   step 256      consecutive source frames, loaded four at a time;
//   step < 256    held frames: the contributions of the source frames the run touches are
//                 computed once each, then repeated into the output frames that hold them;
//   step > 256    skipped frames: each output frame's source frame is fetched alone.
// Steps above 65280, where the 16-bit sum t wraps, follow the rule frame by frame.
#include <cstdint>
#include <cstring>

#include "dsp/dsp_internal.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

enum SourceFormat { MONO8, STEREO8, MONO16, STEREO16 };

template <int F>
constexpr uint32_t frame_bytes()
{
    return F == MONO8 ? 1 : F == STEREO16 ? 4 : 2;
}

constexpr bool is_8bit(int f)
{
    return f == MONO8 || f == STEREO8;
}

struct Gains {
    int32_t left8, right8, left16, right16;
};

inline int32_t sample16(const uint8_t* p)
{
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

inline int32_t high_half(int32_t sample, int32_t gain)
{
    return (sample * gain) >> 16;  // arithmetic shift: rounds towards minus infinity
}

// Two 16-bit lanes as one output frame: left in the low half, right in the high.
inline uint32_t pack(int32_t left, int32_t right)
{
    return static_cast<uint16_t>(left) | (static_cast<uint32_t>(static_cast<uint16_t>(right)) << 16);
}

// A source frame's samples as a left/right lane pair, before the gains.
template <int F>
inline uint32_t raw_frame(const uint8_t* p)
{
    if (F == MONO8)
        return static_cast<uint16_t>(static_cast<int8_t>(p[0])) * 0x10001u;
    if (F == STEREO8)
        return pack(static_cast<int8_t>(p[0]), static_cast<int8_t>(p[1]));
    if (F == MONO16)
        return static_cast<uint16_t>(sample16(p)) * 0x10001u;
    return pack(sample16(p), sample16(p + 2));
}

template <int F>
inline uint32_t contribution(const uint8_t* p, const Gains& g)
{
    if (F == MONO8) {
        int32_t s = static_cast<int8_t>(p[0]);  // NOLINT(bugprone-signed-char-misuse): 8-bit samples are signed
        return pack(s * g.left8, s * g.right8);
    }
    if (F == STEREO8)
        return pack(static_cast<int8_t>(p[0]) * g.left8, static_cast<int8_t>(p[1]) * g.right8);
    if (F == MONO16) {
        int32_t s = sample16(p);
        return pack(high_half(s, g.left16), high_half(s, g.right16));
    }
    return pack(high_half(sample16(p), g.left16), high_half(sample16(p + 2), g.right16));
}

inline int32_t clamp16(int32_t v)
{
    return v < -32768 ? -32768 : v > 32767 ? 32767 : v;
}

inline void add_frame(uint8_t* out, uint32_t c)
{
    int32_t left = clamp16(sample16(out) + static_cast<int16_t>(c & 0xFFFF));
    int32_t right = clamp16(sample16(out + 2) + static_cast<int16_t>(c >> 16));
    out[0] = static_cast<uint8_t>(left);
    out[1] = static_cast<uint8_t>(left >> 8);
    out[2] = static_cast<uint8_t>(right);
    out[3] = static_cast<uint8_t>(right >> 8);
}

#ifdef __SSE2__
template <int F>
inline __m128i gain_lanes(const Gains& g)
{
    int16_t left = static_cast<int16_t>(is_8bit(F) ? g.left8 : g.left16);
    int16_t right = static_cast<int16_t>(is_8bit(F) ? g.right8 : g.right16);
    return _mm_set_epi16(right, left, right, left, right, left, right, left);
}

// 8-bit products are exact in 16 bits, so their low half is the whole product.
template <int F>
inline __m128i apply_gains(__m128i raw, __m128i gains)
{
    return is_8bit(F) ? _mm_mullo_epi16(raw, gains) : _mm_mulhi_epi16(raw, gains);
}

// Four consecutive source frames as eight lanes, left and right interleaved like the output.
template <int F>
inline __m128i load_four(const uint8_t* p)
{
    if (F == MONO8) {
        int32_t raw;
        memcpy(&raw, p, 4);
        __m128i b = _mm_cvtsi32_si128(raw);
        __m128i w = _mm_srai_epi16(_mm_unpacklo_epi8(b, b), 8);  // sign-extended s0..s3
        return _mm_unpacklo_epi16(w, w);
    }
    if (F == STEREO8) {
        __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        return _mm_srai_epi16(_mm_unpacklo_epi8(b, b), 8);
    }
    if (F == MONO16) {
        __m128i w = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        return _mm_unpacklo_epi16(w, w);
    }
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline __m128i four_frames(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    __m128i ab = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(a)), _mm_cvtsi32_si128(static_cast<int>(b)));
    __m128i cd = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(c)), _mm_cvtsi32_si128(static_cast<int>(d)));
    return _mm_unpacklo_epi64(ab, cd);
}

inline void add_four(uint8_t* out, __m128i c)
{
    __m128i* o = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(o, _mm_adds_epi16(_mm_loadu_si128(o), c));
}
#endif

// Step 256: n consecutive source frames onto n output frames.
template <int F>
void run_consecutive(const uint8_t* src, uint8_t* out, uint32_t n, const Gains& g)
{
    constexpr uint32_t fs = frame_bytes<F>();
    uint32_t i = 0;
#ifdef __SSE2__
    const __m128i gains = gain_lanes<F>(g);
    for (; i + 4 <= n; i += 4)
        add_four(out + i * 4, apply_gains<F>(load_four<F>(src + i * fs), gains));
#endif
    for (; i < n; i++)
        add_frame(out + i * 4, contribution<F>(src + i * fs, g));
}

// Step above 256: output frame i takes source frame acc >> 8, acc running from the fraction.
template <int F>
void run_skipping(const uint8_t* src, uint8_t* out, uint32_t n, uint32_t acc, uint32_t step, const Gains& g)
{
    constexpr uint32_t fs = frame_bytes<F>();
    uint32_t i = 0;
#ifdef __SSE2__
    const __m128i gains = gain_lanes<F>(g);
    for (; i + 4 <= n; i += 4) {
        uint32_t a = raw_frame<F>(src + (acc >> 8) * fs);
        uint32_t b = raw_frame<F>(src + ((acc + step) >> 8) * fs);
        uint32_t c = raw_frame<F>(src + ((acc + 2 * step) >> 8) * fs);
        uint32_t d = raw_frame<F>(src + ((acc + 3 * step) >> 8) * fs);
        add_four(out + i * 4, apply_gains<F>(four_frames(a, b, c, d), gains));
        acc += 4 * step;
    }
#endif
    for (; i < n; i++, acc += step)
        add_frame(out + i * 4, contribution<F>(src + (acc >> 8) * fs, g));
}

constexpr uint32_t HELD_FRAMES = 256;  // source frames whose contributions one held run keeps

// Step below 256: the run touches at most HELD_FRAMES source frames; each one's contribution is
// computed once and repeated into every output frame that holds it.
template <int F>
void run_holding(const uint8_t* src, uint8_t* out, uint32_t n, uint32_t acc, uint32_t step, const Gains& g)
{
    constexpr uint32_t fs = frame_bytes<F>();
    uint32_t held[HELD_FRAMES];
    uint32_t touched = ((acc + (n - 1) * step) >> 8) + 1;
    uint32_t k = 0;
#ifdef __SSE2__
    const __m128i gains = gain_lanes<F>(g);
    for (; k + 4 <= touched; k += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(held + k), apply_gains<F>(load_four<F>(src + k * fs), gains));
#endif
    for (; k < touched; k++)
        held[k] = contribution<F>(src + k * fs, g);
    uint32_t i = 0;
#ifdef __SSE2__
    for (; i + 4 <= n; i += 4) {
        __m128i c = four_frames(held[acc >> 8], held[(acc + step) >> 8], held[(acc + 2 * step) >> 8],
                                held[(acc + 3 * step) >> 8]);
        add_four(out + i * 4, c);
        acc += 4 * step;
    }
#endif
    for (; i < n; i++, acc += step)
        add_frame(out + i * 4, held[acc >> 8]);
}

// Output frames that can follow from the fraction while their source frames stay below limit.
inline uint32_t frames_within(uint32_t limit, uint32_t fraction, uint32_t step)
{
    return static_cast<uint32_t>((static_cast<uint64_t>(limit) * 256 - fraction - 1) / step + 1);
}

constexpr uint32_t LONGEST_RUN = 65536;  // keeps fraction + run * step inside 32 bits
constexpr uint32_t WIDEST_STEP = 65280;  // above it, fraction + step can wrap in 16 bits

// A whole frame must lie inside start..end before it is read: a damaged or odd-sized range,
// or a position put before start, never leads the loop outside the record's data.
template <int F>
inline bool frame_inside(uintptr_t pos, uintptr_t start, uintptr_t end)
{
    return pos >= start && pos < end && end - pos >= frame_bytes<F>();
}

// Mixes one record into frames output frames; stores position and fraction back, and clears
// MIX_PLAYING when a record without MIX_LOOP runs off its data.
template <int F>
void mix_record(MixRecord& r, uint8_t* out, uint32_t frames)
{
    constexpr uint32_t fs = frame_bytes<F>();
    const uintptr_t start = reinterpret_cast<uintptr_t>(r.start);
    const uintptr_t end = reinterpret_cast<uintptr_t>(r.end);
    const bool loop = (r.flags.load(std::memory_order_relaxed) & MIX_LOOP) != 0;
    const uint32_t step = r.step;
    const Gains g = {r.left_gain8, r.right_gain8, r.left_gain16, r.right_gain16};
    uintptr_t pos = reinterpret_cast<uintptr_t>(r.position.load(std::memory_order_relaxed));
    uint32_t frac = r.fraction;
    bool playing = true;
    uint32_t done = 0;

    // At a fetch outside the data: back to start, or stop. False when stopped.
    auto fetch_point = [&]() {
        if (frame_inside<F>(pos, start, end))
            return true;
        if (loop && end > start && end - start >= fs) {
            pos = start;
            return true;
        }
        playing = false;
        return false;
    };

    if (step > WIDEST_STEP) {
        uint32_t c = 0;
        bool fetch = true;
        for (; done < frames; done++) {
            if (fetch) {
                if (!fetch_point())
                    break;
                c = contribution<F>(reinterpret_cast<const uint8_t*>(pos), g);
            }
            add_frame(out + done * 4, c);
            uint32_t t = (frac + step) & 0xFFFF;
            frac = t & 255;
            pos += (t >> 8) * fs;
            fetch = t >= 256;
        }
    } else {
        while (done < frames && fetch_point()) {
            const uint8_t* src = reinterpret_cast<const uint8_t*>(pos);
            uint32_t available = static_cast<uint32_t>((end - pos) / fs);
            uint32_t n = frames - done < LONGEST_RUN ? frames - done : LONGEST_RUN;
            if (step == 256) {
                n = n < available ? n : available;
                run_consecutive<F>(src, out + done * 4, n, g);
            } else if (step > 256) {
                uint32_t within = frames_within(available, frac, step);
                n = n < within ? n : within;
                run_skipping<F>(src, out + done * 4, n, frac, step, g);
            } else {
                uint32_t limit = available < HELD_FRAMES ? available : HELD_FRAMES;
                uint32_t within = step ? frames_within(limit, frac, step) : n;
                n = n < within ? n : within;
                run_holding<F>(src, out + done * 4, n, frac, step, g);
            }
            uint64_t t = frac + static_cast<uint64_t>(n) * step;
            pos += static_cast<uintptr_t>(t >> 8) * fs;
            frac = static_cast<uint32_t>(t & 255);
            done += n;
        }
    }
    r.position.store(reinterpret_cast<const uint8_t*>(pos), std::memory_order_relaxed);
    r.fraction = static_cast<uint16_t>(frac);
    if (!playing)
        r.flags.fetch_and(~MIX_PLAYING);
}

}  // namespace

void mix_records(uint8_t* region, uint32_t length)
{
    uint32_t frames = length / 4;
    if (frames == 0)
        return;
    memset(region, 0, static_cast<size_t>(frames) * 4);  // a 1..3-byte tail stays as it was
    int count =
        dsp_state.voice_count.load(std::memory_order_relaxed) + dsp_state.stream_count.load(std::memory_order_relaxed);
    for (int i = 0; i < count; i++) {
        MixRecord& r = dsp_state.records[i];
        uint32_t flags = r.flags.load(std::memory_order_relaxed);
        if (!(flags & MIX_PLAYING))
            continue;
        switch (((flags & MIX_16BIT) ? 2 : 0) | ((flags & MIX_STEREO) ? 1 : 0)) {
        case MONO8:
            mix_record<MONO8>(r, region, frames);
            break;
        case STEREO8:
            mix_record<STEREO8>(r, region, frames);
            break;
        case MONO16:
            mix_record<MONO16>(r, region, frames);
            break;
        default:
            mix_record<STEREO16>(r, region, frames);
            break;
        }
    }
}
