// dsp.h -- the DSP software mixer's public interface: core, stream slots and voices
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Core (dsp.cpp) ----

// dsp_set_param ids
constexpr unsigned DSP_PARAM_WINDOW = 0;
constexpr unsigned DSP_PARAM_DEVICE = 1;
constexpr unsigned DSP_PARAM_WAKE = 2;
constexpr unsigned DSP_PARAM_SECONDARY = 3;
constexpr unsigned DSP_PARAM_ALLOC = 4;
constexpr unsigned DSP_PARAM_FREE = 5;

// State bits (dsp_get_state)
constexpr uint32_t DSP_STARTED = 0x1;
constexpr uint32_t DSP_OPTION_A = 0x2;  // kept for the DSP's client (dsp_set_option_a); nothing reads it
constexpr uint32_t DSP_RUNNING = 0x4;
constexpr uint32_t DSP_OPTION_B = 0x8;  // kept for the DSP's client (dsp_set_option_b); nothing reads it
constexpr uint32_t DSP_SECONDARY = 0x10;

constexpr int DSP_MAX_VOICES = 32;
constexpr int DSP_MAX_STREAMS = 2;

typedef void* (*DspAllocHook)(size_t size);
typedef void (*DspFreeHook)(void* block);

// Starts the DSP and its mixer thread; a second call while started does nothing. Always 0.
int dsp_init();
// Ends the mixer thread and releases the device; stream slots and voices keep their contents.
void dsp_destroy();
void dsp_set_param(unsigned id, uintptr_t value);

uint32_t dsp_get_pass_count();
// Times since the process started that a stream slot's mixer had read past what its producer
// had committed (the slot underran): a gap in the music.
uint32_t dsp_get_underrun_count();
uint32_t dsp_get_state();
void dsp_set_option_a(int on);
void dsp_set_option_b(int on);
int dsp_get_voice_count();
void dsp_set_voice_count(int count);
int dsp_get_stream_count();
void dsp_set_stream_count(int count);
uint16_t dsp_get_master_volume();
void dsp_set_master_volume(int volume);

// The constant text for a sound device result code.
const char* dsp_error_text(int32_t code);

// The memory source of the DSP's clients (the Streamer allocates everything through it).
void* dsp_alloc(size_t size);
void dsp_free(void* block);
// Copies count bytes; overlapping ranges are copied correctly.
void* dsp_copy(void* destination, const void* source, size_t count);

// ---- Stream slots (dsps.cpp) ----
// Every call checks the slot index first; misuse is a fatal report.

// Slot flags (dsps_get_flags)
constexpr uint32_t STREAM_ALLOCATED = 0x1;
constexpr uint32_t STREAM_PLAYING = 0x2;
constexpr uint32_t STREAM_LOCKED = 0x4;

// bits: 16 means 16-bit, anything else 8-bit; channels: 2 means stereo, anything else mono.
// The ring holds whole frames only: a size that is not a multiple of the frame is rounded down
// (dsps_ring_size), and the bytes past that are never written or read.
void dsps_alloc(int index, uint32_t size, int rate, int bits, int channels);
void dsps_free(int index);
void dsps_reset(int index);
void dsps_play(int index);
void dsps_stop(int index);
void dsps_set_volume(int index, int volume);
uint32_t dsps_get_flags(int index);
// The usable size of a ring of size bytes: whole frames of the format, as dsps_alloc takes it.
inline uint32_t dsps_ring_size(uint32_t size, int bits, int channels)
{
    uint32_t frame = (bits == 16 ? 2u : 1u) * (channels == 2 ? 2u : 1u);
    return size - size % frame;
}
// Bytes the producer may commit now.
uint32_t dsps_get_space(int index);
// A writable region at the write offset: wanted bytes, cut at the ring's end.
void dsps_lock(int index, uint32_t wanted, uint8_t** region, uint32_t* length);
// Commits the whole region of the last dsps_lock.
void dsps_unlock(int index);

// ---- Voices (dspv.cpp) ----
// Every call but dspv_set_loop checks the voice index first; misuse is a fatal report.

void dspv_play(int index);
void dspv_stop(int index);
void dspv_clear_loop(int index);
void dspv_set_loop(int index, int on);
uint32_t dspv_get_flags(int index);
// The data stays the client's; it must stay valid while the voice plays.
void dspv_set_data(int index, const void* data, uint32_t length);
int dspv_get_position(int index);
void dspv_set_position(int index, int offset);
void dspv_set_volume(int index, int volume);
void dspv_set_pan(int index, int pan);
void dspv_set_rate(int index, int rate);
void dspv_set_bits(int index, int bits);
void dspv_set_channels(int index, int channels);
