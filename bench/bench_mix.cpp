// bench_mix.cpp -- mix_records against SDL_MixAudioFormat on the same sources and region
//
// Both sides produce one 5880-byte region of 16-bit stereo at 22050 Hz from silence. SDL mixes
// one call per source, from sources already converted to the output format (as a game using
// SDL converts its sounds when it loads them); mix_records converts rate and format as it goes.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "dsp/dsp_internal.h"

namespace {

constexpr uint32_t REGION_BYTES = 5880;
constexpr uint32_t RING_BYTES = REGION_BYTES * 15;  // one second: regions never straddle the wrap

struct VoiceSource {
    int rate, bits, channels;
    std::vector<uint8_t> data;       // the voice's own format, one second
    std::vector<int16_t> converted;  // the same, converted to 22050 Hz stereo for SDL
};

std::mt19937 rng(7);

std::vector<uint8_t> random_bytes(size_t n)
{
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(rng());
    return bytes;
}

// Output-format copy of a source, nearest frame (what SDL would be handed).
std::vector<int16_t> to_output_format(const VoiceSource& v)
{
    uint32_t frame = static_cast<uint32_t>(v.bits / 8 * v.channels);
    uint32_t frames = static_cast<uint32_t>(v.data.size() / frame);
    std::vector<int16_t> out(RING_BYTES / 2);
    for (uint32_t i = 0; i < RING_BYTES / 4; i++) {
        const uint8_t* p = &v.data[(static_cast<uint64_t>(i) * v.rate / 22050 % frames) * frame];
        for (int c = 0; c < 2; c++) {
            const uint8_t* s = p + (v.channels == 2 ? c : 0) * (v.bits / 8);
            out[i * 2 + c] = v.bits == 16 ? static_cast<int16_t>(s[0] | (s[1] << 8))
                                          : static_cast<int16_t>(static_cast<int8_t>(s[0]) * 256);
        }
    }
    return out;
}

void reset_dsp()
{
    dsp_state.voice_count.store(DSP_MAX_VOICES);
    dsp_state.stream_count.store(DSP_MAX_STREAMS);
    for (int i = 0; i < DSP_MAX_STREAMS; i++) {
        if (dsps_get_flags(i) & STREAM_ALLOCATED)
            dsps_free(i);
    }
    for (MixRecord& r : dsp_state.records)
        r.flags.store(0);
    build_pan_table();
}

void fill_slot(int slot)
{
    dsps_alloc(slot, RING_BYTES, 22050, 16, 2);
    uint8_t* region;
    uint32_t length;
    dsps_lock(slot, RING_BYTES, &region, &length);
    std::vector<uint8_t> bytes = random_bytes(length);
    memcpy(region, bytes.data(), length);
    dsps_unlock(slot);
    dsps_play(slot);
}

// The timed part of both mix_records cases: one region per iteration, then the DSP reset.
void mix_records_loop(benchmark::State& state)
{
    std::vector<uint8_t> region(REGION_BYTES);
    for (auto _ : state) {
        mix_records(region.data(), REGION_BYTES);
        benchmark::DoNotOptimize(region.data());
    }
    state.SetItemsProcessed(state.iterations() * REGION_BYTES / 4);
    reset_dsp();
}

// (a) one 16-bit stereo stream slot at 22050 Hz
void BM_mix_records_one_slot(benchmark::State& state)
{
    reset_dsp();
    fill_slot(0);
    mix_records_loop(state);
}
BENCHMARK(BM_mix_records_one_slot)->Name("mix_records/one_slot");

void BM_sdl_mix_one_slot(benchmark::State& state)
{
    std::vector<uint8_t> ring = random_bytes(RING_BYTES);
    std::vector<uint8_t> region(REGION_BYTES);
    uint32_t offset = 0;
    for (auto _ : state) {
        memset(region.data(), 0, REGION_BYTES);
        SDL_MixAudioFormat(region.data(), ring.data() + offset, AUDIO_S16LSB, REGION_BYTES, SDL_MIX_MAXVOLUME / 2);
        offset = (offset + REGION_BYTES) % RING_BYTES;
        benchmark::DoNotOptimize(region.data());
    }
    state.SetItemsProcessed(state.iterations() * REGION_BYTES / 4);
}
BENCHMARK(BM_sdl_mix_one_slot)->Name("sdl_mix/one_slot");

// (b) 32 voices of every format at 8000, 11025, 22050 and 44100 Hz, plus two stream slots
std::vector<VoiceSource>& voice_sources()
{
    static std::vector<VoiceSource> voices;
    if (voices.empty()) {
        const int rates[] = {8000, 11025, 22050, 44100};
        for (int v = 0; v < DSP_MAX_VOICES; v++) {
            VoiceSource s;
            s.bits = (v & 1) ? 16 : 8;
            s.channels = (v & 2) ? 2 : 1;
            s.rate = rates[(v / 4) % 4];
            s.data = random_bytes(static_cast<size_t>(s.rate) * s.bits / 8 * s.channels);
            s.converted = to_output_format(s);
            voices.push_back(std::move(s));
        }
    }
    return voices;
}

void BM_mix_records_voices_and_slots(benchmark::State& state)
{
    reset_dsp();
    std::vector<VoiceSource>& voices = voice_sources();
    for (int v = 0; v < DSP_MAX_VOICES; v++) {
        dspv_set_data(v, voices[v].data.data(), static_cast<uint32_t>(voices[v].data.size()));
        dspv_set_bits(v, voices[v].bits);
        dspv_set_channels(v, voices[v].channels);
        dspv_set_rate(v, voices[v].rate);
        dspv_set_volume(v, 20000 + v * 1000);
        dspv_set_pan(v, v * 2048);
        dspv_set_loop(v, 1);
        dspv_play(v);
    }
    fill_slot(0);
    fill_slot(1);
    mix_records_loop(state);
}
BENCHMARK(BM_mix_records_voices_and_slots)->Name("mix_records/voices_and_slots");

void BM_sdl_mix_voices_and_slots(benchmark::State& state)
{
    std::vector<VoiceSource>& voices = voice_sources();
    std::vector<uint8_t> slots[2] = {random_bytes(RING_BYTES), random_bytes(RING_BYTES)};
    std::vector<uint8_t> region(REGION_BYTES);
    uint32_t offset = 0;
    for (auto _ : state) {
        memset(region.data(), 0, REGION_BYTES);
        for (int v = 0; v < DSP_MAX_VOICES; v++) {
            const uint8_t* src = reinterpret_cast<const uint8_t*>(voices[v].converted.data()) + offset;
            SDL_MixAudioFormat(region.data(), src, AUDIO_S16LSB, REGION_BYTES, 40 + v % 64);
        }
        for (const std::vector<uint8_t>& slot : slots)
            SDL_MixAudioFormat(region.data(), slot.data() + offset, AUDIO_S16LSB, REGION_BYTES, SDL_MIX_MAXVOLUME / 2);
        offset = (offset + REGION_BYTES) % RING_BYTES;
        benchmark::DoNotOptimize(region.data());
    }
    state.SetItemsProcessed(state.iterations() * REGION_BYTES / 4);
}
BENCHMARK(BM_sdl_mix_voices_and_slots)->Name("sdl_mix/voices_and_slots");

}  // namespace

BENCHMARK_MAIN();
