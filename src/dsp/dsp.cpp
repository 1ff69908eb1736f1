// dsp.cpp -- DSP core: state, start and stop, parameters, counts, pan table, device choice
#include "dsp/dsp.h"

#include <cstring>

#include "debug/debug_sink.h"
#include "debug/report.h"
#include "dsp/dsp_internal.h"

// Reports give the line of this file (__LINE__): the mixer's messages fix no line numbers.
static const char* const SOURCE = "dsp/dsp";
static constexpr size_t MIXER_STACK_BYTES = 4096;

DspState dsp_state;

// Leaves an already started DSP untouched. Otherwise it resets the voice and stream counts to
// their maxima, so counts set before this call are replaced. It then creates the lock and wake
// event and fills the pan table before the mixer thread exists.
int dsp_init()
{
    if (dsp_state.state.load() & DSP_STARTED)
        return 0;
    dsp_state.voice_count.store(DSP_MAX_VOICES);
    dsp_state.stream_count.store(DSP_MAX_STREAMS);
    dsp_state.write_position = 0;
    dsp_state.mixer_lock = sync_lock_create();
    dsp_state.wake_event = sync_event_create(false);
    build_pan_table();
    // Set before the thread exists, so that dsp_destroy always finds it set and waits.
    dsp_state.state.fetch_or(DSP_RUNNING);
    // A fatal report ends the process, so the thread below is never started without both objects.
    if (!dsp_state.mixer_lock || !dsp_state.wake_event)
        report_fatal(SOURCE, __LINE__, "Failed to start mixer");
    // The mixer thread runs mixer_thread with no argument on a stack of MIXER_STACK_BYTES (4096).
    dsp_state.mixer_thread = sync_thread_start(mixer_thread, nullptr, MIXER_STACK_BYTES);
    if (!dsp_state.mixer_thread)
        report_fatal(SOURCE, __LINE__, "Failed to start mixer");
    // STARTED is set last, so the early returns of dsp_init and dsp_destroy see it only once every
    // object exists.
    dsp_state.state.fetch_or(DSP_STARTED);
    return 0;
}

void dsp_destroy()
{
    // Does nothing when the DSP was never started or has already been destroyed.
    if (!(dsp_state.state.load() & DSP_STARTED))
        return;
    // fetch_and returns the previous bits, so the wake and join happen only if RUNNING was still
    // set. The join waits until the thread has returned.
    if (dsp_state.state.fetch_and(~DSP_RUNNING) & DSP_RUNNING) {
        sync_event_set(dsp_state.wake_event);
        sync_thread_join(dsp_state.mixer_thread);
        dsp_state.mixer_thread = nullptr;
    }
    // The device, lock and event are torn down only after the join, so the joined mixer thread
    // cannot still be using them.
    dsp_release_device();
    sync_lock_destroy(dsp_state.mixer_lock);
    // Nulled so that mixer_lock_enter and mixer_lock_leave do nothing afterwards.
    dsp_state.mixer_lock = nullptr;
    sync_event_destroy(dsp_state.wake_event);
    dsp_state.wake_event = nullptr;
    // Clearing STARTED last lets a later dsp_init start everything again.
    dsp_state.state.fetch_and(~DSP_STARTED);
}

// The value carries a pointer or a flag, depending on the id. Unknown ids are ignored.
void dsp_set_param(unsigned id, uintptr_t value)
{
    switch (id) {
    case DSP_PARAM_WINDOW:
        dsp_state.owner_window = reinterpret_cast<void*>(value);
        break;
    case DSP_PARAM_DEVICE:
        dsp_state.device = reinterpret_cast<SndDevice*>(value);
        break;
    case DSP_PARAM_WAKE:
        // The wake event exists only while started, so a wake before dsp_init or after dsp_destroy
        // is ignored.
        if (dsp_state.state.load() & DSP_STARTED)
            sync_event_set(dsp_state.wake_event);
        break;
    case DSP_PARAM_SECONDARY:
        if (value)
            dsp_state.state.fetch_or(DSP_SECONDARY);
        else
            dsp_state.state.fetch_and(~DSP_SECONDARY);
        break;
    // A null hook would crash the next allocation; it brings back the standard one instead.
    case DSP_PARAM_ALLOC:
        dsp_state.alloc_hook = value ? reinterpret_cast<DspAllocHook>(value) : malloc;
        break;
    case DSP_PARAM_FREE:
        dsp_state.free_hook = value ? reinterpret_cast<DspFreeHook>(value) : free;
        break;
    default:
        break;
    }
}

uint32_t dsp_get_pass_count()
{
    // Relaxed loads: these are plain counters, read with no ordering against other state.
    return dsp_state.pass_counter.load(std::memory_order_relaxed);
}

uint32_t dsp_get_underrun_count()
{
    return dsp_state.underrun_counter.load(std::memory_order_relaxed);
}

uint32_t dsp_get_state()
{
    return dsp_state.state.load();
}

void dsp_set_option_a(int on)
{
    if (on)
        dsp_state.state.fetch_or(DSP_OPTION_A);
    else
        dsp_state.state.fetch_and(~DSP_OPTION_A);
}

void dsp_set_option_b(int on)
{
    if (on)
        dsp_state.state.fetch_or(DSP_OPTION_B);
    else
        dsp_state.state.fetch_and(~DSP_OPTION_B);
}

static int clamp_count(int count, int most)
{
    // For example, clamp_count(40, 32) gives 32 and clamp_count(-3, 32) gives 0.
    return count < 0 ? 0 : count > most ? most : count;
}

int dsp_get_voice_count()
{
    return dsp_state.voice_count.load();
}

// A stream slot's record sits right after the voices: the counts cannot move under a slot.
void dsp_set_voice_count(int count)
{
    // A slot's record index is voice_count + slot. With 32 voices, slot 1 uses record 33; cutting
    // the count to 16 would point it at record 17.
    if (dsp_state.allocated_streams.load() > 0) {
        report_warning(SOURCE, __LINE__, "can't change voice count while voices are in use");
        return;
    }
    dsp_state.voice_count.store(clamp_count(count, DSP_MAX_VOICES));
}

int dsp_get_stream_count()
{
    return dsp_state.stream_count.load();
}

void dsp_set_stream_count(int count)
{
    if (dsp_state.allocated_streams.load() > 0) {
        report_warning(SOURCE, __LINE__, "can't change stream count while voices are in use");
        return;
    }
    dsp_state.stream_count.store(clamp_count(count, DSP_MAX_STREAMS));
}

uint16_t dsp_get_master_volume()
{
    return dsp_state.master_volume.load();
}

void dsp_set_master_volume(int volume)
{
    // Only the low 16 bits are kept: 70000 becomes 4464.
    dsp_state.master_volume.store(static_cast<uint16_t>(volume));
    int voices = dsp_state.voice_count.load();
    // Only playing voices get new gains here. Stopped voices keep their old gains until their next
    // volume or pan change, and stream records are not recalculated.
    for (int i = 0; i < voices; i++) {
        if (dsp_state.records[i].flags.load() & MIX_PLAYING)
            update_voice_gains(i);
    }
}

void* dsp_alloc(size_t size)
{
    // Goes through the hook chosen with DSP_PARAM_ALLOC, malloc by default.
    return dsp_state.alloc_hook(size);
}

void dsp_free(void* block)
{
    dsp_state.free_hook(block);
}

void* dsp_copy(void* destination, const void* source, size_t count)
{
    return memmove(destination, source, count);
}

// Entries 0..127 walk the 128 pan positions; 128..255 repeat them in opposite phase, so the
// table is a closed ring whose neighbours differ by at most 1054.
void build_pan_table()
{
    // Left stays full while right falls by 1023 per step: entry 32 gives right 0, and entry 40
    // gives right (32-40)*1023 = -8184.
    for (int i = 0; i < 64; i++) {
        dsp_state.pan_table[i].left = 32767;
        dsp_state.pan_table[i].right = static_cast<int16_t>((32 - i) * 1023);
    }
    // Right stays at -32767 while left falls: entry 64 gives left 32736, and entry 127 gives left
    // -31713.
    for (int i = 64; i < 128; i++) {
        dsp_state.pan_table[i].left = static_cast<int16_t>((96 - i) * 1023);
        dsp_state.pan_table[i].right = -32767;
    }
    for (int i = 128; i < 256; i++) {
        // Each entry is the negation of the one 128 places back.
        dsp_state.pan_table[i].left = static_cast<int16_t>(-dsp_state.pan_table[i - 128].left);
        dsp_state.pan_table[i].right = static_cast<int16_t>(-dsp_state.pan_table[i - 128].right);
    }
}

void dsp_release_device()
{
    if (dsp_state.device) {
        snd_release_device(dsp_state.device);
        dsp_state.device = nullptr;
    }
}

// The first device, in the host's order, that can be created and grants the level is kept.
static bool device_enum_callback(int device_id, const char* description, const char* module, void* /*context*/)
{
    // Whatever device is held is released first, so each new attempt drops the previous device.
    dsp_release_device();
    SndDevice* device = nullptr;
    if (snd_create(device_id, &device) != SND_OK || !device)
        return true;
    // Secondary mode asks for the exclusive level, otherwise the write-primary level.
    uint32_t level = (dsp_state.state.load() & DSP_SECONDARY) ? SND_LEVEL_EXCLUSIVE : SND_LEVEL_WRITEPRIMARY;
    if (snd_set_cooperative_level(device, dsp_state.owner_window, level) == SND_OK) {
        debug_message("sound driver: %s [%s]\n", description, module);
        dsp_state.device = device;
        return false;
    }
    // A device that refuses the level is released, and the walk continues.
    snd_release_device(device);
    return true;
}

void dsp_choose_device()
{
    // The callback uses no context.
    snd_enumerate(device_enum_callback, nullptr);
}

const char* dsp_error_text(int32_t code)
{
    switch (code) {
    case SND_OK:
        return "The function succeeded.";
    case SNDERR_ALLOCATED:
        return "The function failed because resources (such as a priority level) were already in "
               "use by another caller.";
    case SNDERR_ALREADYINITIALIZED:
        return "This object is already initialized.";
    case SNDERR_BADFORMAT:
        return "The specified wave format is not supported.";
    case SNDERR_BUFFERLOST:
        return "The buffer memory has been lost and must be restored.";
    case SNDERR_CONTROLUNAVAIL:
        return "The control (volume, pan, and so forth) requested by the caller is not available.";
    case SNDERR_INVALIDCALL:
        return "This function is not valid for the current state of this object";
    case SNDERR_INVALIDPARAM:
        return "An invalid parameter was passed to the returning function.";
    case SNDERR_NOAGGREGATION:
        return "This object does not support aggregation.";
    case SNDERR_NODRIVER:
        return "No sound driver is available for use.";
    case SNDERR_OUTOFMEMORY:
        return "The DirectSound subsystem couldn't allocate sufficient memory to complete the "
               "caller's request.";
    case SNDERR_PRIOLEVELNEEDED:
        return "The caller does not have the priority level required for the function to succeed.";
    case SNDERR_NOINTERFACE:
        return "The requested COM interface is not available.";
    default:
        // Any code not listed gets this one constant text; none of the returned texts are to be
        // freed.
        return "Unknow dsound error!";
    }
}

void mixer_lock_enter()
{
    // Before dsp_init and after dsp_destroy there is no lock, and these calls do nothing.
    if (dsp_state.mixer_lock)
        sync_lock_enter(dsp_state.mixer_lock);
}

void mixer_lock_leave()
{
    if (dsp_state.mixer_lock)
        sync_lock_leave(dsp_state.mixer_lock);
}
