// streamer_internal.h -- the Streamer state that its control, thread and sub-file code share
#pragma once

#include <atomic>
#include <cstdint>

#include "Streamer/streamer.h"

struct SyncEvent;
struct SyncLock;
struct SyncThread;

constexpr int STREAMER_SLOT = 0;               // the DSP stream slot that plays the music
constexpr uint32_t RETURN_STACK_SIZE = 32;     // entries; the index wraps
constexpr uint32_t STREAMER_MARGIN = 5880;     // bytes of playing time added to each sleep
constexpr uint32_t STREAMER_IDLE_WAIT = 1000;  // ms between passes while stopped or paused

// Lock order: state_lock, then list_lock, then the DSP's locks.
struct StreamerState {
    std::atomic<uint32_t> state{0};   // STREAMER_* bits, one atomic change each
    SyncEvent* wake_event = nullptr;  // manual reset; wakes streamer_thread
    SyncLock* list_lock = nullptr;    // the two SubFile lists and the handles' flags
    SyncLock* state_lock = nullptr;   // position, return stack, loaded tables, slot 0
    SyncLock* thread_lock = nullptr;  // held by streamer_thread for its whole run
    SyncThread* thread = nullptr;
    std::atomic<int32_t> position{0};  // next segment to queue
    uint32_t return_stack[RETURN_STACK_SIZE] = {};
    uint32_t return_index = 0;               // next free entry
    std::atomic<uint8_t> level{0};           // 0..100, picks among alternatives
    std::atomic<int8_t> branch_request{-1};  // -1 none, else 0..64
    std::atomic<uint16_t> volume{65535};
    uint32_t stream_buffer_size = 0;
    uint32_t bytes_per_second = 0;
    int32_t cached_chunk = -1;  // chunk whose plain bytes are in file_buffer[1]; -1 none
    uint32_t loop_counter = 0;  // streamer_thread passes; only the thread changes it
    SubFile* idle_list = nullptr;
    SubFile* pending_list = nullptr;
    std::atomic<StreamerTraceHook> trace_hook{nullptr};
};

extern StreamerState streamer_state;

inline uint32_t streamer_set_bits(uint32_t bits)
{
    return streamer_state.state.fetch_or(bits) | bits;
}

inline uint32_t streamer_clear_bits(uint32_t bits)
{
    return streamer_state.state.fetch_and(~bits) & ~bits;
}

inline bool streamer_has(uint32_t bits)
{
    return (streamer_state.state.load() & bits) != 0;
}

// Slot 0 runs while primed and not halted; the DSP treats stopping a stopped slot as fatal.
// Stops it if it runs and forgets the queued audio and any pending end. Under state_lock.
void streamer_unprime();

void streamer_wake();

int streamer_thread(void* arg);

// A new idle handle on a sub-file of the open stream file (entry) or on a loose file.
SubFile* subfile_create(const DirEntry* entry, FsFile* loose, int priority);

// Sub-file lists (under list_lock).
void subfile_link(SubFile** list, SubFile* file);
void subfile_unlink(SubFile** list, SubFile* file);
// Ends the pending read of a handle: idle again, completion signalled. Takes list_lock.
void subfile_complete(SubFile* file);
