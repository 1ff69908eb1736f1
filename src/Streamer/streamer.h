// streamer.h -- the Streamer's public interface: music from stream files, sub-file reads
#pragma once

#include <atomic>
#include <cstdint>

#include "Streamer/stream_format.h"

struct FsFile;
struct SyncEvent;

// State word bits (streamer_get_state).
constexpr uint32_t STREAMER_INITED = 0x1;
constexpr uint32_t STREAMER_OPEN = 0x2;
constexpr uint32_t STREAMER_PLAY = 0x4;
constexpr uint32_t STREAMER_PAUSE = 0x8;
constexpr uint32_t STREAMER_PRIMED = 0x20;  // slot 0 reset, filled and started
constexpr uint32_t STREAMER_HALTED = 0x40;  // slot 0 stopped for a pause, audio kept
constexpr uint32_t STREAMER_HAS_AUDIO = 0x80;
constexpr uint32_t STREAMER_DEV_MODE = 0x100;  // sub-files come from loose files
constexpr uint32_t STREAMER_QUIT = 0x200;
constexpr uint32_t STREAMER_FLUSH = 0x400;
constexpr uint32_t STREAMER_END = 0x800;  // an end marker has been queued

// ---- Lifecycle and control; every call returns at once ----
int streamer_init();
void streamer_destroy();
void streamer_set_dsp_param(int id, uintptr_t value);
void streamer_set_dev_mode(int on);
int streamer_open(const char* path);
void streamer_close();

void streamer_play();
void streamer_stop();
void streamer_pause();
void streamer_flush();

void streamer_set_level(int level);
uint8_t streamer_get_level();
void streamer_request_branch(int branch);
int8_t streamer_get_branch_request();
void streamer_jump(int key);
void streamer_set_volume(int volume);
uint16_t streamer_get_volume();
int32_t streamer_get_position();
void streamer_set_position(uint32_t segment);

uint32_t streamer_get_state();

// Reads of the stream file that failed or came up short since the process started, beside the
// DSP's underrun count: one per segment whose audio could not be read whole (the part not read
// played as silence), one per file refused because its header or tables could not be read.
uint32_t streamer_get_read_failure_count();
// The byte offset of the first such read since the last streamer_open began; -1 none.
int64_t streamer_get_first_read_failure();

// Tools watch the music with this: called on the worker thread with each segment index as it is
// queued into the ring. Null turns it off.
typedef void (*StreamerTraceHook)(int32_t segment);
void streamer_set_trace_hook(StreamerTraceHook hook);

// ---- Sub-files ----
constexpr uint32_t SUBFILE_PENDING = 0x2;
constexpr uint32_t SUBFILE_CLOSING = 0x4;  // close_file has begun: waiters return, nothing new starts
constexpr uint32_t SUBFILE_DAMAGED = 0x8;  // a read met a chunk with no intact copy
// Distinct stored copies of a damaged chunk tried at most; a chunk has 3 in every file we know.
constexpr uint32_t SUBFILE_COPIES_TRIED = 4;

// An open sub-file. Reads are asynchronous: the worker thread delivers the bytes chunk by chunk
// while the music plays; wait() (or any call that needs the position) blocks until then.
struct SubFile {
    std::atomic<uint32_t> flags;  // SUBFILE_*; changed under list_lock
    const DirEntry* entry;        // the sub-file in the stream file, or null
    FsFile* loose_file;           // the loose file (dev_mode), or null
    uint32_t total_size;          // sub-file size in bytes
    uint8_t priority;             // higher is served first
    uint32_t stamp;               // loop counter when last served
    uint32_t position;            // next byte to read
    uint32_t requested;           // length of the last read
    uint32_t remaining;           // bytes the pending read still has to deliver
    uint8_t* destination;
    uint32_t first_damaged;  // with SUBFILE_DAMAGED: the first such chunk's index in the file
    // The worker tries a damaged chunk's copies one a pass; how far it has come for this read.
    bool trying;                                   // a chunk's copies are being tried
    uint32_t trying_chunk;                         // its index in the file
    uint32_t trying_first;                         // the copy read first, among the chunk's copies
    uint32_t trying_next;                          // copies looked at so far, from trying_first on
    uint32_t tried;                                // distinct offsets read so far
    uint32_t tried_offsets[SUBFILE_COPIES_TRIED];  // those offsets
    SyncEvent* completion;                         // signalled when a read completes, and when the handle closes
    uint32_t callers;                              // threads inside the methods below (under list_lock)
    SyncEvent* callers_gone;                       // made by close_file to wait for them; set by the last to leave
    SubFile* next;
    SubFile* prev;

    // Starts a read of length bytes into buffer, shortened at the end of the sub-file;
    // returns the length it will deliver.
    uint32_t read(uint8_t* buffer, uint32_t length);
    void seek(uint32_t to);
    uint32_t tell();
    uint32_t size() const;
    // Waits for a pending read; returns the bytes the last read delivered: all it asked for,
    // fewer when the handle was closed under it.
    uint32_t wait();
    int is_pending() const;
    // After waiting for a pending read: 1 when a read met a chunk none of whose stored copies is
    // intact (its bytes were delivered as zeros, with warnings), else 0. Stays set.
    int is_damaged();
    // The first such chunk's index in the stream file's Chunk table; meaningful when damaged.
    uint32_t damaged_chunk();
};

const DirEntry* find_file(uint32_t hash);
SubFile* open_file(const char* name, int priority);
// Ends a pending read with what it has delivered, wakes any thread waiting on the handle, and
// frees the handle once every such thread has left it.
void close_file(SubFile* file);
