// dspv.cpp -- voices: client samples with their own volume, pan, rate, format and looping
#include "debug/report.h"
#include "dsp/dsp_internal.h"

// Reports give the line of this file (__LINE__): the mixer's messages fix no line numbers.
static const char* const SOURCE = "dsp/dspv";

static MixRecord& voice(int index)
{
    if (index < 0 || index >= dsp_state.voice_count.load())
        report_fatal(SOURCE, __LINE__, "%d Invalid voice index!", index);
    return dsp_state.records[index];
}

static void change_flags(MixRecord& r, uint32_t set, uint32_t clear)
{
    mixer_lock_enter();
    if (set)
        r.flags.fetch_or(set);
    if (clear)
        r.flags.fetch_and(~clear);
    mixer_lock_leave();
}

void update_voice_gains(int index)
{
    MixRecord& r = dsp_state.records[index];
    uint32_t g = static_cast<uint32_t>(r.volume) * dsp_state.master_volume.load() / 65535u;
    const PanEntry& pan = dsp_state.pan_table[r.pan_index & 255];
    int32_t left = (pan.left * static_cast<int32_t>(g)) >> 16;
    int32_t right = (pan.right * static_cast<int32_t>(g)) >> 16;
    mixer_lock_enter();
    r.left_gain16 = static_cast<int16_t>(left);
    r.right_gain16 = static_cast<int16_t>(right);
    r.left_gain8 = static_cast<int8_t>(left >> 8);
    r.right_gain8 = static_cast<int8_t>(right >> 8);
    mixer_lock_leave();
}

void dspv_play(int index)
{
    change_flags(voice(index), MIX_PLAYING, 0);
}

void dspv_stop(int index)
{
    change_flags(voice(index), 0, MIX_PLAYING);
}

void dspv_clear_loop(int index)
{
    change_flags(voice(index), 0, MIX_LOOP);
}

// Checked like the others: an index past the voices would write into a stream slot's record.
void dspv_set_loop(int index, int on)
{
    MixRecord& r = voice(index);
    change_flags(r, on ? MIX_LOOP : 0, on ? 0 : MIX_LOOP);
}

uint32_t dspv_get_flags(int index)
{
    return voice(index).flags.load();
}

void dspv_set_data(int index, const void* data, uint32_t length)
{
    MixRecord& r = voice(index);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    mixer_lock_enter();
    r.position.store(bytes);
    r.start = bytes;
    r.end = bytes + length;
    mixer_lock_leave();
}

int dspv_get_position(int index)
{
    MixRecord& r = voice(index);
    uintptr_t position = reinterpret_cast<uintptr_t>(r.position.load(std::memory_order_relaxed));
    return static_cast<int>(position - reinterpret_cast<uintptr_t>(r.start));
}

// No bound check: the mixer loops or stops a voice whose position lies outside its data.
void dspv_set_position(int index, int offset)
{
    MixRecord& r = voice(index);
    mixer_lock_enter();
    uintptr_t position = reinterpret_cast<uintptr_t>(r.start) + static_cast<uintptr_t>(static_cast<intptr_t>(offset));
    r.position.store(reinterpret_cast<const uint8_t*>(position));
    mixer_lock_leave();
}

void dspv_set_volume(int index, int volume)
{
    MixRecord& r = voice(index);
    mixer_lock_enter();
    r.volume = static_cast<uint16_t>(volume);
    mixer_lock_leave();
    update_voice_gains(index);
}

// The pan moves the short way around a circle of 128 positions; the table holds the circle
// twice, the second lap in opposite phase, so the gains stay continuous across the seam.
void dspv_set_pan(int index, int pan)
{
    MixRecord& r = voice(index);
    int p = (pan & 0xFFFF) / 512;
    int d = p - r.pan_position;
    if (d > 64)
        d -= 128;
    if (d < -64)
        d += 128;
    int pan_index = r.pan_index + d;
    if (pan_index < 0)
        pan_index += 256;
    else if (pan_index >= 256)
        pan_index -= 256;
    mixer_lock_enter();
    r.pan_index = static_cast<int16_t>(pan_index);
    r.pan_position = static_cast<int16_t>(p);
    mixer_lock_leave();
    update_voice_gains(index);
}

void dspv_set_rate(int index, int rate)
{
    MixRecord& r = voice(index);
    mixer_lock_enter();
    r.step = dsp_step_for_rate(static_cast<uint32_t>(rate) & 0xFFFF);
    mixer_lock_leave();
}

void dspv_set_bits(int index, int bits)
{
    MixRecord& r = voice(index);
    if (bits == 8)
        change_flags(r, 0, MIX_16BIT);
    else if (bits == 16)
        change_flags(r, MIX_16BIT, 0);
    else
        report_fatal(SOURCE, __LINE__, "%d is an unsupported bps!", bits);
}

void dspv_set_channels(int index, int channels)
{
    MixRecord& r = voice(index);
    if (channels == 1)
        change_flags(r, 0, MIX_STEREO);
    else if (channels == 2)
        change_flags(r, MIX_STEREO, 0);
    else
        report_fatal(SOURCE, __LINE__, "%d is an unsupported number of channels!", channels);
}
