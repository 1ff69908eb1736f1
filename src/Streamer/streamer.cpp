// streamer.cpp -- the Streamer's lifecycle and control calls; the worker does the reading
#include "Streamer/streamer.h"

#include "Streamer/stream_file.h"
#include "Streamer/streamer_internal.h"
#include "debug/report.h"
#include "dsp/dsp.h"
#include "platform/sync.h"

// Reports name the engine's source as the report convention fixes it, with the line numbers of
// its messages written out: they are part of each message's text, not lines of this file.
static const char* const SOURCE = "Streamer/streamer";

// Parameter number under which an open file's dsp_param is handed on.
static constexpr unsigned DSP_PARAM_STREAM = 256;
static constexpr size_t STREAMER_THREAD_STACK = 4096;

StreamerState streamer_state;

void streamer_wake()
{
    sync_event_set(streamer_state.wake_event);
}

void streamer_unprime()
{
    uint32_t state = streamer_state.state.load();
    if ((state & STREAMER_PRIMED) && !(state & STREAMER_HALTED))
        dsps_stop(STREAMER_SLOT);
    streamer_clear_bits(STREAMER_PRIMED | STREAMER_HALTED | STREAMER_END);
}

// Closes every handle. A pending read ends with what it has delivered so far (close_file does
// that), so no handle is left behind waiting for a file that is gone.
static void close_all_files()
{
    for (;;) {
        sync_lock_enter(streamer_state.list_lock);
        SubFile* file = streamer_state.pending_list ? streamer_state.pending_list : streamer_state.idle_list;
        sync_lock_leave(streamer_state.list_lock);
        if (!file)
            return;
        close_file(file);
    }
}

// ---- Lifecycle ----

int streamer_init()
{
    if (streamer_has(STREAMER_INITED)) {
        report_warning(SOURCE, 60, "Streamer already inited!");
        return -1;
    }
    if (dsp_init() != 0) {
        report_warning(SOURCE, 63, "Failed to init DSP");
        return -1;
    }
    streamer_state.list_lock = sync_lock_create();
    streamer_state.state_lock = sync_lock_create();
    streamer_state.thread_lock = sync_lock_create();
    streamer_state.wake_event = sync_event_create(false);
    streamer_state.thread = sync_thread_start(streamer_thread, nullptr, STREAMER_THREAD_STACK);
    if (!streamer_state.thread)
        report_fatal(SOURCE, 75, "Failed to start streamer_thread!");
    streamer_set_bits(STREAMER_INITED | STREAMER_DEV_MODE);
    return 0;
}

void streamer_destroy()
{
    if (!streamer_has(STREAMER_INITED)) {
        report_warning(SOURCE, 87, "Streamer not ready for destroy");
        return;
    }
    if (streamer_has(STREAMER_OPEN))
        streamer_close();
    // Loose-file handles opened without a stream file would outlive the locks they need.
    close_all_files();
    streamer_set_bits(STREAMER_QUIT);
    streamer_wake();
    // Joined rather than waited for on thread_lock: the thread may not have taken it yet.
    sync_thread_join(streamer_state.thread);
    streamer_state.thread = nullptr;
    sync_event_destroy(streamer_state.wake_event);
    sync_lock_destroy(streamer_state.list_lock);
    sync_lock_destroy(streamer_state.state_lock);
    sync_lock_destroy(streamer_state.thread_lock);
    streamer_state.wake_event = nullptr;
    streamer_state.list_lock = streamer_state.state_lock = streamer_state.thread_lock = nullptr;
    streamer_clear_bits(STREAMER_QUIT);
    dsp_destroy();
    streamer_clear_bits(STREAMER_INITED);
}

void streamer_set_dsp_param(int id, uintptr_t value)
{
    dsp_set_param(static_cast<unsigned>(id), value);
}

void streamer_set_dev_mode(int on)
{
    // Without the engine there is no lock, and no handle either (streamer_destroy closes them).
    SyncLock* lock = streamer_state.list_lock;
    if (lock)
        sync_lock_enter(lock);
    bool handles_open = streamer_state.idle_list || streamer_state.pending_list;
    if (lock)
        sync_lock_leave(lock);
    if (handles_open)
        report_fatal(SOURCE, 117, "Can't change dev_mode while stream files are open!");
    if (on)
        streamer_set_bits(STREAMER_DEV_MODE);
    else
        streamer_clear_bits(STREAMER_DEV_MODE);
}

// ---- Stream files ----

int streamer_open(const char* path)
{
    if (!streamer_has(STREAMER_INITED)) {
        report_warning(SOURCE, 129, "Streamer not ready to open stream file!");
        return -1;
    }
    if (streamer_has(STREAMER_OPEN))
        streamer_close();

    sync_lock_enter(streamer_state.state_lock);
    streamer_state.position = 0;
    streamer_state.cached_chunk = -1;
    streamer_state.return_index = 0;
    // The loader checks the whole file against itself, so a file it refuses never reaches the
    // thread, and one it accepts has targets, ranges and a byte rate the thread can trust.
    if (load_stream_tables(path) != 0) {
        sync_lock_leave(streamer_state.state_lock);
        return -1;
    }
    const StreamHeader& h = *stream_file.header;
    if (h.segment_count != 0) {
        streamer_set_bits(STREAMER_HAS_AUDIO);
        // What the slot really holds: whole frames, as the DSP sizes the ring.
        streamer_state.stream_buffer_size = dsps_ring_size(h.stream_buffer_size, h.bits, h.channels);
        dsp_set_param(DSP_PARAM_STREAM, h.dsp_param);
        dsps_alloc(STREAMER_SLOT, h.stream_buffer_size, h.rate, h.bits, h.channels);
        dsps_set_volume(STREAMER_SLOT, streamer_state.volume);
        streamer_state.bytes_per_second = uint32_t(h.bits / 8) * h.channels * h.rate;
    }
    alloc_file_buffers();
    streamer_set_bits(STREAMER_OPEN);
    sync_lock_leave(streamer_state.state_lock);
    streamer_wake();
    return 0;
}

void streamer_close()
{
    if (!streamer_has(STREAMER_INITED)) {
        report_warning(SOURCE, 250, "Streamer not ready to open stream file!");
        return;
    }
    if (!streamer_has(STREAMER_OPEN)) {
        report_warning(SOURCE, 251, "Stream file not open!");
        return;
    }
    // Before the lock: ends a wait at the end of the music that holds it.
    streamer_clear_bits(STREAMER_PLAY);
    sync_lock_enter(streamer_state.state_lock);
    close_all_files();
    uint32_t was =
        streamer_state.state.fetch_and(~(STREAMER_OPEN | STREAMER_PLAY | STREAMER_PAUSE | STREAMER_PRIMED |
                                         STREAMER_HALTED | STREAMER_HAS_AUDIO | STREAMER_FLUSH | STREAMER_END));
    release_stream_tables();
    if (was & STREAMER_HAS_AUDIO)
        dsps_free(STREAMER_SLOT);  // stops the slot first if it plays
    close_stream_file();
    sync_lock_leave(streamer_state.state_lock);
    streamer_wake();
}

// ---- Playback ----

// The transport calls need a file with audio; each reports its own line without one.
static bool has_audio(int line)
{
    if (streamer_has(STREAMER_HAS_AUDIO))
        return true;
    report_warning(SOURCE, line, "Stream has no audio");
    return false;
}

void streamer_play()
{
    if (!has_audio(286))
        return;
    // One atomic step: set play, clear pause.
    uint32_t state = streamer_state.state.load();
    while (!streamer_state.state.compare_exchange_weak(state, (state | STREAMER_PLAY) & ~STREAMER_PAUSE)) {
    }
    streamer_wake();
}

void streamer_stop()
{
    if (!has_audio(295))
        return;
    streamer_clear_bits(STREAMER_PLAY);
    streamer_set_position(0);
    streamer_wake();
}

void streamer_pause()
{
    if (!has_audio(304))
        return;
    streamer_set_bits(STREAMER_PAUSE);
    streamer_wake();
}

void streamer_flush()
{
    if (!has_audio(312))
        return;
    streamer_set_bits(STREAMER_FLUSH);
    streamer_wake();
}

void streamer_set_level(int level)
{
    uint8_t value = static_cast<uint8_t>(level);
    streamer_state.level = value > 100 ? 100 : value;
}

uint8_t streamer_get_level()
{
    return streamer_state.level;
}

void streamer_request_branch(int branch)
{
    int8_t value = static_cast<int8_t>(branch);
    if (value < -1)
        value = 0;
    else if (value > 64)
        value = 64;
    streamer_state.branch_request = value;
}

int8_t streamer_get_branch_request()
{
    return streamer_state.branch_request;
}

void streamer_jump(int key)
{
    if (!has_audio(342))
        return;
    sync_lock_enter(streamer_state.state_lock);
    int8_t wanted = static_cast<int8_t>(key);
    // The file may have been closed by another caller since the check above.
    if (streamer_has(STREAMER_HAS_AUDIO) && wanted >= 0) {
        uint32_t count = stream_file.header->segment_count;
        uint32_t i = static_cast<uint32_t>(streamer_state.position.load());
        bool found = false;
        for (uint32_t visited = 0; visited < count && !found; visited++) {
            const Segment& s = stream_file.segments[i];
            for (uint32_t b = 0; b < s.branches; b++) {
                const Branch& branch = stream_file.branches[s.first_branch + b];
                if (branch.key == static_cast<uint8_t>(wanted)) {
                    streamer_state.return_stack[streamer_state.return_index] = streamer_state.position;
                    streamer_state.return_index = (streamer_state.return_index + 1) % RETURN_STACK_SIZE;
                    streamer_state.position = static_cast<int32_t>(branch.target);
                    found = true;
                    break;
                }
            }
            i = (i + 1 >= count - 1) ? 0 : i + 1;
        }
    }
    // Found or not, the queued audio goes and the thread primes again from the position.
    if (streamer_has(STREAMER_PRIMED))
        streamer_unprime();
    sync_lock_leave(streamer_state.state_lock);
    streamer_wake();
}

void streamer_set_volume(int volume)
{
    streamer_state.volume = static_cast<uint16_t>(volume);
    if (!streamer_has(STREAMER_HAS_AUDIO))
        return;
    sync_lock_enter(streamer_state.state_lock);
    if (streamer_has(STREAMER_HAS_AUDIO))
        dsps_set_volume(STREAMER_SLOT, streamer_state.volume);
    sync_lock_leave(streamer_state.state_lock);
}

uint16_t streamer_get_volume()
{
    return streamer_state.volume;
}

int32_t streamer_get_position()
{
    return streamer_state.position;
}

void streamer_set_position(uint32_t segment)
{
    if (!streamer_has(STREAMER_HAS_AUDIO))
        return;
    sync_lock_enter(streamer_state.state_lock);
    if (streamer_has(STREAMER_HAS_AUDIO)) {
        uint32_t last = stream_file.header->segment_count - 1;
        streamer_state.position = static_cast<int32_t>(segment < last ? segment : last);
    }
    sync_lock_leave(streamer_state.state_lock);
}

uint32_t streamer_get_state()
{
    return streamer_state.state;
}

uint32_t streamer_get_read_failure_count()
{
    return stream_read_failures.count;
}

int64_t streamer_get_first_read_failure()
{
    return stream_read_failures.first;
}

void streamer_set_trace_hook(StreamerTraceHook hook)
{
    streamer_state.trace_hook = hook;
}
