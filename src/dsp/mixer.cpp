// mixer.cpp -- the output buffer and the mixer thread that keeps it filled ahead of the play cursor
#include "debug/debug_sink.h"
#include "debug/report.h"
#include "dsp/dsp_internal.h"

// Reports give the line of this file (__LINE__): the mixer's messages fix no line numbers.
static const char* const SOURCE = "dsp/mixer";

static const SndFormat OUTPUT_FORMAT = {SND_FORMAT_PCM, 2, DSP_OUTPUT_RATE, DSP_OUTPUT_RATE * 4, 4, 16};

static bool running()
{
    return (dsp_state.state.load() & DSP_RUNNING) != 0;
}

// One outage, one warning: the first failure is reported; the failures that follow while the
// device stays away are counted, not printed again.
static void run_failed(int line, const char* what, SndResult result)
{
    if (dsp_state.outage) {
        dsp_state.outage_repeats.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    dsp_state.outage = true;
    dsp_state.outage_start_ms = sync_time_ms();
    dsp_state.outage_repeats.store(0, std::memory_order_relaxed);
    report_warning(SOURCE, line, "Failed to %s, %s", what, dsp_error_text(result));
}

// The device plays again: one line says how long it was away.
static void outage_over()
{
    if (!dsp_state.outage)
        return;
    dsp_state.outage = false;
    uint32_t away = sync_time_ms() - dsp_state.outage_start_ms;
    debug_message("sound device back after %u.%u s, %u repeated warnings not shown\n", away / 1000, away / 100 % 10,
                  dsp_state.outage_repeats.load(std::memory_order_relaxed));
}

static void mix_region(void* region, uint32_t length)
{
    if (region && length)
        mix_records(static_cast<uint8_t*>(region), length);
}

uint32_t mixer_next_sleep(uint32_t write_position, uint32_t play_cursor, uint32_t output_size)
{
    uint32_t lead = write_position - play_cursor;
    if (play_cursor > write_position)
        lead += output_size;  // the play cursor is taken as one lap behind
    return lead * DSP_FIRST_SLEEP_MS / DSP_CHUNK_BYTES;
}

SndResult mixer_write_chunk()
{
    void* first = nullptr;
    void* second = nullptr;
    uint32_t first_bytes = 0;
    uint32_t second_bytes = 0;
    SndResult result = snd_lock(dsp_state.output, dsp_state.write_position, DSP_CHUNK_BYTES, &first, &first_bytes,
                                &second, &second_bytes);
    if (result != SND_OK) {
        run_failed(__LINE__, "Lock", result);
        return result;
    }
    sync_lock_enter(dsp_state.mixer_lock);
    mix_region(first, first_bytes);
    mix_region(second, second_bytes);
    sync_lock_leave(dsp_state.mixer_lock);
    result = snd_unlock(dsp_state.output, first, first_bytes, second, second_bytes);
    if (result != SND_OK) {
        run_failed(__LINE__, "Unlock", result);
        return result;
    }
    dsp_state.write_position += first_bytes;
    if (second && second_bytes)
        dsp_state.write_position = second_bytes;
    else if (dsp_state.write_position >= dsp_state.output_size)
        dsp_state.write_position = 0;
    return SND_OK;
}

int mixer_run()
{
    uint32_t next_sleep = DSP_FIRST_SLEEP_MS;
    void* region = nullptr;
    uint32_t region_bytes = 0;
    SndResult result = snd_lock(dsp_state.output, 0, DSP_PRIME_BYTES, &region, &region_bytes, nullptr, nullptr);
    if (result != SND_OK) {
        run_failed(__LINE__, "Lock", result);
        return -1;
    }
    sync_lock_enter(dsp_state.mixer_lock);
    mix_region(region, region_bytes);
    sync_lock_leave(dsp_state.mixer_lock);
    result = snd_unlock(dsp_state.output, region, region_bytes, nullptr, 0);
    if (result != SND_OK) {
        run_failed(__LINE__, "Unlock", result);
        return -1;
    }
    result = snd_play(dsp_state.output, SND_PLAY_LOOPING);
    if (result != SND_OK) {
        run_failed(__LINE__, "Play", result);
        return -1;
    }
    dsp_state.write_position = DSP_PRIME_BYTES;
    outage_over();

    // One chunk per cycle, whatever the lead: the sleep is the playing time of the lead measured
    // before the previous chunk, so one to two chunks stay queued ahead of the play cursor.
    while (running()) {
        sync_sleep_ms(next_sleep);
        dsp_state.pass_counter.fetch_add(1, std::memory_order_relaxed);
        uint32_t play_cursor = 0;
        uint32_t write_cursor = 0;
        result = snd_get_position(dsp_state.output, &play_cursor, &write_cursor);
        if (result != SND_OK) {
            run_failed(__LINE__, "get current position", result);
            return -1;
        }
        next_sleep = mixer_next_sleep(dsp_state.write_position, play_cursor, dsp_state.output_size);
        if (mixer_write_chunk() != SND_OK)
            return -1;
    }
    return 0;
}

// Device choice with the secondary-buffer fallbacks. False when no device is left.
static bool choose_device()
{
    dsp_choose_device();
    if (!(dsp_state.state.load() & DSP_SECONDARY) && !dsp_state.device) {
        report_warning(SOURCE, __LINE__, "Failed to find write primary driver, using secondary buffer");
        dsp_state.state.fetch_or(DSP_SECONDARY);
        dsp_choose_device();
    }
    if (!dsp_state.device)
        return false;
    SndCaps caps = {};
    snd_get_caps(dsp_state.device, &caps);
    const uint32_t needed = SND_CAPS_PRIMARYSTEREO | SND_CAPS_PRIMARY16BIT;
    if (!(dsp_state.state.load() & DSP_SECONDARY) && (caps.flags & needed) != needed) {
        report_warning(SOURCE, __LINE__,
                       "sound driver doesn't support our primary buffer format, using secondary buffer");
        dsp_state.state.fetch_or(DSP_SECONDARY);
        dsp_choose_device();
    }
    return dsp_state.device != nullptr;
}

static void release_buffers()
{
    if (dsp_state.output == dsp_state.primary) {
        snd_release_buffer(dsp_state.output);
    } else {
        snd_release_buffer(dsp_state.primary);
        snd_release_buffer(dsp_state.output);
    }
    dsp_state.primary = nullptr;
    dsp_state.output = nullptr;
}

int mixer_thread(void* /*unused*/)
{
    sync_thread_set_time_critical();
    // Without a device the programs carry on silently: a machine without sound is no reason to
    // end the launcher, so this is a warning. A device may yet appear (a sound server that starts
    // later): the choice is made again once a second, as a lost device is restored, until one is
    // found or the DSP stops.
    if (!choose_device()) {
        report_warning(SOURCE, __LINE__, "Failed to init directsound");
        dsp_state.outage = true;
        dsp_state.outage_start_ms = sync_time_ms();
        dsp_state.outage_repeats.store(0, std::memory_order_relaxed);
        for (;;) {
            sync_event_wait(dsp_state.wake_event, DSP_RECOVERY_WAIT_MS);
            sync_event_reset(dsp_state.wake_event);
            if (!running())
                return -1;
            if (choose_device())
                break;
            dsp_state.outage_repeats.fetch_add(1, std::memory_order_relaxed);
        }
    }
    SndBufferDesc desc = {SND_BUFFER_PRIMARY | SND_BUFFER_CTRLVOLUME, 0, nullptr};
    if (snd_create_buffer(dsp_state.device, &desc, &dsp_state.primary) != SND_OK)
        report_fatal(SOURCE, __LINE__, "Failed to create primary buffer");
    SndResult result = snd_set_format(dsp_state.primary, &OUTPUT_FORMAT);
    if (result != SND_OK)
        report_warning(SOURCE, __LINE__, "Failed to SetFormat, %s", dsp_error_text(result));
    if (dsp_state.state.load() & DSP_SECONDARY) {
        desc = {SND_BUFFER_CTRLVOLUME, DSP_SECONDARY_SIZE, &OUTPUT_FORMAT};
        SndBuffer* secondary = nullptr;
        result = snd_create_buffer(dsp_state.device, &desc, &secondary);
        if (result != SND_OK) {
            report_warning(SOURCE, __LINE__, "Failed to CreateSoundBuffer, %s", dsp_error_text(result));
            // The primary buffer would otherwise outlive its device; dsp_destroy releases the device.
            snd_release_buffer(dsp_state.primary);
            dsp_state.primary = nullptr;
            return -1;
        }
        dsp_state.output = secondary;
        dsp_state.output_size = DSP_SECONDARY_SIZE;
        debug_message("secondary buffer, size = %d\n", static_cast<int>(dsp_state.output_size));
    } else {
        SndBufferCaps caps = {};
        snd_get_buffer_caps(dsp_state.primary, &caps);
        dsp_state.output = dsp_state.primary;
        dsp_state.output_size = caps.bytes;
        debug_message("primary buffer, size = %d\n", static_cast<int>(dsp_state.output_size));
    }
    int32_t volume = static_cast<int32_t>(dsp_state.master_volume.load() * 10000u / 65535u) - 10000;
    snd_set_volume(dsp_state.primary, volume);

    while (running()) {
        if (mixer_run() == 0 || !running())
            break;
        sync_event_wait(dsp_state.wake_event, DSP_RECOVERY_WAIT_MS);
        sync_event_reset(dsp_state.wake_event);
        snd_restore(dsp_state.output);
    }
    release_buffers();
    dsp_release_device();
    return 0;
}
