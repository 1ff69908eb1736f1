// dsp_internal.h -- the state that the DSP's own files share
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "dsp/dsp.h"
#include "platform/snd.h"
#include "platform/sync.h"

// MixRecord flags
constexpr uint32_t MIX_STREAM = 0x1;   // a stream slot's record; nothing tests it
constexpr uint32_t MIX_PLAYING = 0x2;  // the mixer mixes the record
constexpr uint32_t MIX_LOOP = 0x4;     // at the end the position returns to start, else it stops
constexpr uint32_t MIX_16BIT = 0x8;    // 16-bit signed samples, else 8-bit signed
constexpr uint32_t MIX_STEREO = 0x10;  // interleaved left/right frames, else mono

// One voice or stream slot as the mixer sees it. Every change is made under the mixer lock;
// flags and position are atomic because clients read them without it.
struct MixRecord {
    std::atomic<uint32_t> flags;
    std::atomic<const uint8_t*> position;  // the source frame being mixed
    const uint8_t* start;                  // first byte of the data; the loop target
    const uint8_t* end;                    // one past the last byte
    uint16_t fraction;                     // 1/256 of a frame, 0..255
    uint16_t step;                         // source frames per output frame, 8.8 fixed point
    uint16_t volume;                       // voice 0..65535, stream 0..32767
    int8_t left_gain8;                     // high byte of left_gain16, for 8-bit samples
    int8_t right_gain8;
    int16_t left_gain16;
    int16_t right_gain16;
    int16_t pan_position;  // voices: last position given, 0..127
    int16_t pan_index;     // voices: pan table entry in use, 0..255
};

struct StreamSlot {
    std::atomic<uint32_t> flags;  // STREAM_*
    uint8_t* buffer;              // the ring
    uint32_t size;
    uint32_t write_offset;
    uint32_t read_offset;  // the mixer's offset as last observed by dsps_get_space
    int32_t fill;          // committed and not yet seen consumed; negative after an underrun
    uint8_t* lock_pointer;
    uint32_t lock_length;
    SyncLock* lock;  // serialises the fill accounting of dsps_get_space
};

struct PanEntry {
    int16_t left;
    int16_t right;
};

constexpr int DSP_RECORD_COUNT = DSP_MAX_VOICES + DSP_MAX_STREAMS;

struct DspState {
    std::atomic<uint32_t> state{0};
    std::atomic<int> voice_count{0};
    std::atomic<int> stream_count{0};
    std::atomic<int> allocated_streams{0};
    std::atomic<uint16_t> master_volume{65535};
    DspAllocHook alloc_hook = malloc;
    DspFreeHook free_hook = free;
    void* owner_window = nullptr;
    SndDevice* device = nullptr;
    SndBuffer* primary = nullptr;
    SndBuffer* output = nullptr;
    uint32_t output_size = 0;
    uint32_t write_position = 0;
    std::atomic<uint32_t> pass_counter{0};
    std::atomic<uint32_t> underrun_counter{0};  // stream slots found read past their fill
    bool outage = false;                        // the device failed and has not played since
    uint32_t outage_start_ms = 0;
    std::atomic<uint32_t> outage_repeats{0};  // failures in the outage not reported again
    PanEntry pan_table[256] = {};
    SyncLock* mixer_lock = nullptr;
    SyncEvent* wake_event = nullptr;
    SyncThread* mixer_thread = nullptr;
    StreamSlot slots[DSP_MAX_STREAMS] = {};
    MixRecord records[DSP_RECORD_COUNT] = {};
};

extern DspState dsp_state;

// Output format and pacing of the mixer thread.
constexpr uint32_t DSP_OUTPUT_RATE = 22050;
constexpr uint32_t DSP_SECONDARY_SIZE = 32768;
constexpr uint32_t DSP_PRIME_BYTES = 11760;
constexpr uint32_t DSP_CHUNK_BYTES = 5880;
constexpr uint32_t DSP_FIRST_SLEEP_MS = 66;
constexpr uint32_t DSP_RECOVERY_WAIT_MS = 1000;

// dsp.cpp
void build_pan_table();
// Runs the device choice over every device; afterwards dsp_state.device is held or null.
void dsp_choose_device();
// Releases the held device, if any, and forgets it.
void dsp_release_device();
// Record changes are made under the mixer lock, so that a mixing pass sees each one whole.
// Before dsp_init there is no mixer to race and no lock to take.
void mixer_lock_enter();
void mixer_lock_leave();

// mixer.cpp
int mixer_thread(void* unused);
int mixer_run();
// Milliseconds that lead bytes of queued output last: the sleep before the next cycle.
uint32_t mixer_next_sleep(uint32_t write_position, uint32_t play_cursor, uint32_t output_size);
// One cycle's write: locks the chunk at the write position, mixes, unlocks and moves the write
// position. 0, or the failing device result after its warning.
SndResult mixer_write_chunk();

// mix.cpp: fills one output region with the mix of every playing record. Mixer lock held.
void mix_records(uint8_t* region, uint32_t length);

// dspv.cpp
void update_voice_gains(int index);

// Step for a source rate: rate * 256 / 22050, truncated to 16 bits.
inline uint16_t dsp_step_for_rate(uint32_t rate)
{
    return static_cast<uint16_t>(static_cast<uint64_t>(rate) * 256u / DSP_OUTPUT_RATE);
}
