// mix.cpp -- the inner mixing loop: every playing record into one 16-bit stereo region
//
// The rule each record follows, output frame by output frame:
//   fetch the source frame at position (at end: back to start with MIX_LOOP, else stop),
//   contribution = 8-bit sample * gain8, or the high 16 bits of 16-bit sample * gain16,
//   out = clamp(out + contribution) per channel,
//   t = (fraction + step) & 0xFFFF; fraction = t & 255; position += (t >> 8) frames,
//   and the next output frame fetches again only if the position moved.
// Records are added in index order, each saturating on its own. The loops below give exactly
// that result: one loop per source format; at step 256 whole runs go through SSE2, where
// pmulhw is the high half of the product and paddsw the clamped add; at other steps the
// contributions of a block are laid out first (a held frame is computed once and repeated)
// and then added with paddsw.
#include <cstdint>
#include <cstring>

#include "dsp/dsp_internal.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

enum SourceFormat { MONO8, STEREO8, MONO16, STEREO16 };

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

// A frame's contribution packed as one output frame: left in the low half, right in the high.
inline uint32_t pack(int32_t left, int32_t right)
{
    return static_cast<uint16_t>(left) | (static_cast<uint32_t>(static_cast<uint16_t>(right)) << 16);
}

template <int F>
inline uint32_t contribution(const uint8_t* p, const Gains& g)
{
    if (F == MONO8) {
        int32_t s = static_cast<int8_t>(p[0]);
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
// Four source frames as eight 16-bit lanes, left and right interleaved like the output.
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
#endif

template <int F>
constexpr uint32_t frame_bytes()
{
    return F == MONO8 ? 1 : F == STEREO16 ? 4 : 2;
}

// Step 256: n consecutive source frames onto n output frames.
template <int F>
void mix_run_step256(const uint8_t* src, uint8_t* out, uint32_t n, const Gains& g)
{
    uint32_t i = 0;
#ifdef __SSE2__
    if (F == MONO8 || F == STEREO8) {
        const __m128i gains = _mm_set_epi16(
            static_cast<int16_t>(g.right8), static_cast<int16_t>(g.left8),
            static_cast<int16_t>(g.right8), static_cast<int16_t>(g.left8),
            static_cast<int16_t>(g.right8), static_cast<int16_t>(g.left8),
            static_cast<int16_t>(g.right8), static_cast<int16_t>(g.left8));
        for (; i + 4 <= n; i += 4) {
            // 8-bit products are exact in 16 bits, so the low half is the whole product.
            __m128i c = _mm_mullo_epi16(load_four<F>(src + i * frame_bytes<F>()), gains);
            __m128i* o = reinterpret_cast<__m128i*>(out + i * 4);
            _mm_storeu_si128(o, _mm_adds_epi16(_mm_loadu_si128(o), c));
        }
    } else {
        const __m128i gains = _mm_set_epi16(
            static_cast<int16_t>(g.right16), static_cast<int16_t>(g.left16),
            static_cast<int16_t>(g.right16), static_cast<int16_t>(g.left16),
            static_cast<int16_t>(g.right16), static_cast<int16_t>(g.left16),
            static_cast<int16_t>(g.right16), static_cast<int16_t>(g.left16));
        for (; i + 4 <= n; i += 4) {
            __m128i c = _mm_mulhi_epi16(load_four<F>(src + i * frame_bytes<F>()), gains);
            __m128i* o = reinterpret_cast<__m128i*>(out + i * 4);
            _mm_storeu_si128(o, _mm_adds_epi16(_mm_loadu_si128(o), c));
        }
    }
#endif
    for (; i < n; i++)
        add_frame(out + i * 4, contribution<F>(src + i * frame_bytes<F>(), g));
}

// Adds n laid-out contributions into the output, clamping each channel.
void add_staged(uint8_t* out, const uint32_t* staged, uint32_t n)
{
    uint32_t i = 0;
#ifdef __SSE2__
    for (; i + 4 <= n; i += 4) {
        __m128i* o = reinterpret_cast<__m128i*>(out + i * 4);
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(staged + i));
        _mm_storeu_si128(o, _mm_adds_epi16(_mm_loadu_si128(o), c));
    }
#endif
    for (; i < n; i++)
        add_frame(out + i * 4, staged[i]);
}

constexpr uint32_t STAGE_FRAMES = 256;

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

    // At the end of the data (or outside it): back to start, or stop. False when stopped.
    auto refetch_point = [&]() {
        if (frame_inside<F>(pos, start, end))
            return true;
        if (loop && end > start && end - start >= fs) {
            pos = start;
            return true;
        }
        playing = false;
        return false;
    };

    if (step == 256) {
        // The fraction never changes and every output frame takes the next source frame.
        while (done < frames && refetch_point()) {
            uint32_t available = static_cast<uint32_t>((end - pos) / fs);
            uint32_t n = frames - done < available ? frames - done : available;
            mix_run_step256<F>(reinterpret_cast<const uint8_t*>(pos), out + done * 4, n, g);
            pos += n * fs;
            done += n;
        }
    } else {
        uint32_t staged[STAGE_FRAMES];
        uint32_t c = 0;
        bool fetch = true;  // each region fetches its first frame anew
        while (done < frames && playing) {
            uint32_t n = frames - done < STAGE_FRAMES ? frames - done : STAGE_FRAMES;
            uint32_t o = 0;
            while (o < n) {
                if (fetch) {
                    if (!refetch_point())
                        break;
                    c = contribution<F>(reinterpret_cast<const uint8_t*>(pos), g);
                }
                uint32_t t;
                do {  // a held frame repeats its contribution without another read
                    staged[o++] = c;
                    t = (frac + step) & 0xFFFF;
                    frac = t & 255;
                } while (t < 256 && o < n);
                pos += (t >> 8) * fs;
                fetch = t >= 256;
            }
            add_staged(out + done * 4, staged, o);
            done += o;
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
    memset(region, 0, static_cast<size_t>(frames) * 4);  // a 1..3-byte tail stays as it was
    if (frames == 0)
        return;
    int count = dsp_state.voice_count.load(std::memory_order_relaxed) +
                dsp_state.stream_count.load(std::memory_order_relaxed);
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
