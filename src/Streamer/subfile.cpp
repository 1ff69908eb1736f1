// subfile.cpp -- sub-files of the open stream file (or loose files in dev_mode): open, read, close
#include <new>

#include "Streamer/stream_file.h"
#include "Streamer/streamer.h"
#include "Streamer/streamer_internal.h"
#include "debug/report.h"
#include "dsp/dsp.h"
#include "platform/sync.h"

// Reports name the engine's source as the report convention fixes it, with the line numbers of
// its messages written out: they are part of each message's text, not lines of this file.
static const char* const SOURCE = "Streamer/streamer";

// ---- The two lists ----

void subfile_link(SubFile** list, SubFile* file)
{
    file->prev = nullptr;
    file->next = *list;
    if (*list)
        (*list)->prev = file;
    *list = file;
}

void subfile_unlink(SubFile** list, SubFile* file)
{
    if (file->prev)
        file->prev->next = file->next;
    else
        *list = file->next;
    if (file->next)
        file->next->prev = file->prev;
    file->next = file->prev = nullptr;
}

void subfile_complete(SubFile* file)
{
    sync_lock_enter(streamer_state.list_lock);
    file->remaining = 0;
    file->flags &= ~SUBFILE_PENDING;
    subfile_unlink(&streamer_state.pending_list, file);
    subfile_link(&streamer_state.idle_list, file);
    sync_event_set(file->completion);
    sync_lock_leave(streamer_state.list_lock);
}

// ---- Finding, opening, closing ----

const DirEntry* find_file(uint32_t hash)
{
    if (!stream_file.header)
        return nullptr;
    uint32_t low = 0;
    uint32_t high = stream_file.header->directory_count;
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        const DirEntry& entry = stream_file.directory[middle];
        if (entry.hash < hash)
            low = middle + 1;
        else if (entry.hash > hash)
            high = middle;
        else
            return &entry;
    }
    return nullptr;
}

SubFile* subfile_create(const DirEntry* entry, FsFile* loose, int priority)
{
    void* memory = dsp_alloc(sizeof(SubFile));
    if (!memory)
        report_fatal(SOURCE, entry ? 512 : 535, "open_file failed to allocate memory!");
    SubFile* file = new (memory) SubFile();
    file->entry = entry;
    file->loose_file = loose;
    if (entry) {
        file->total_size = entry->size;
    } else {
        int32_t size = file_size(loose);
        file->total_size = size > 0 ? static_cast<uint32_t>(size) : 0;
    }
    file->priority = static_cast<uint8_t>(priority);
    file->completion = sync_event_create(false);
    sync_lock_enter(streamer_state.list_lock);
    subfile_link(&streamer_state.idle_list, file);
    sync_lock_leave(streamer_state.list_lock);
    return file;
}

SubFile* open_file(const char* name, int priority)
{
    // Before streamer_init or after streamer_destroy there are no lists to hold a handle.
    if (!streamer_has(STREAMER_INITED)) {
        report_warning(SOURCE, __LINE__, "Streamer not ready to open_file, %s!", name);
        return nullptr;
    }
    if (!streamer_has(STREAMER_DEV_MODE)) {
        const DirEntry* entry = streamer_has(STREAMER_OPEN) ? find_file(name_hash(name)) : nullptr;
        if (!entry) {
            report_warning(SOURCE, 526, "Failed to find_file in stream, %s!", name);
            return nullptr;
        }
        return subfile_create(entry, nullptr, priority);
    }
    FsFile* loose = file_open(name, FILE_READ);
    if (!loose) {
        report_warning(SOURCE, 549, "Failed to find_file in stream, %s!", name);
        return nullptr;
    }
    return subfile_create(nullptr, loose, priority);
}

// ---- Callers inside a handle ----
// A handle is used by one caller at a time, yet a reader may sit in wait() while another thread
// closes the handle (or the whole file). close_file wakes every waiter and frees the handle only
// once all of them have left it, so nobody waits on a destroyed event or reads freed memory.

// Counts the caller in, then waits for a pending read. The completion event is reset only when a
// read is requested, so any number of waiters may pass it.
static void enter_handle(SubFile* file)
{
    sync_lock_enter(streamer_state.list_lock);
    file->callers++;
    bool pending = (file->flags & SUBFILE_PENDING) != 0;
    sync_lock_leave(streamer_state.list_lock);
    if (pending)
        sync_event_wait(file->completion, SYNC_INFINITE);
    sync_lock_enter(streamer_state.list_lock);
}

// Counts the caller out (list_lock held since enter_handle) and releases list_lock; the handle
// may be freed as soon as that happens.
static void leave_handle(SubFile* file)
{
    file->callers--;
    if (file->callers == 0 && file->callers_gone)
        sync_event_set(file->callers_gone);
    sync_lock_leave(streamer_state.list_lock);
}

void close_file(SubFile* file)
{
    // A pending read ends with what it has delivered so far instead of being waited for: it is
    // never served once the stream file is gone. state_lock first, so the thread is not in the
    // middle of serving it.
    sync_lock_enter(streamer_state.state_lock);
    sync_lock_enter(streamer_state.list_lock);
    if (file->flags & SUBFILE_PENDING)
        subfile_unlink(&streamer_state.pending_list, file);
    else
        subfile_unlink(&streamer_state.idle_list, file);
    file->flags.fetch_and(~SUBFILE_PENDING);
    file->flags.fetch_or(SUBFILE_CLOSING);
    sync_event_set(file->completion);
    if (file->callers != 0) {
        file->callers_gone = sync_event_create(false);
        while (file->callers != 0) {
            sync_lock_leave(streamer_state.list_lock);
            sync_event_wait(file->callers_gone, SYNC_INFINITE);
            sync_lock_enter(streamer_state.list_lock);
        }
        sync_event_destroy(file->callers_gone);
    }
    sync_lock_leave(streamer_state.list_lock);
    sync_lock_leave(streamer_state.state_lock);
    if (file->loose_file)
        file_close(file->loose_file);
    sync_event_destroy(file->completion);
    file->~SubFile();
    dsp_free(file);
}

// ---- Reading ----

uint32_t SubFile::read(uint8_t* buffer, uint32_t length)
{
    enter_handle(this);
    if (flags & SUBFILE_CLOSING)
        length = 0;  // closed while this call waited: nothing more starts
    else if (uint64_t(position) + length > total_size)
        length = total_size - position;
    requested = length;
    remaining = 0;
    if (length != 0) {
        destination = buffer;
        remaining = length;
        trying = false;
        sync_event_reset(completion);
        flags |= SUBFILE_PENDING;
        subfile_unlink(&streamer_state.idle_list, this);
        subfile_link(&streamer_state.pending_list, this);
    }
    leave_handle(this);
    streamer_wake();
    return length;
}

void SubFile::seek(uint32_t to)
{
    enter_handle(this);
    position = to < total_size ? to : total_size;
    leave_handle(this);
}

uint32_t SubFile::tell()
{
    enter_handle(this);
    uint32_t at = position;
    leave_handle(this);
    return at;
}

uint32_t SubFile::size() const
{
    return total_size;
}

uint32_t SubFile::wait()
{
    enter_handle(this);
    // What is still remaining was cut off by close_file; a completed read has none.
    uint32_t delivered = requested - remaining;
    leave_handle(this);
    return delivered;
}

int SubFile::is_pending() const
{
    return (flags & SUBFILE_PENDING) ? 1 : 0;
}

int SubFile::is_damaged()
{
    enter_handle(this);
    int damaged = (flags & SUBFILE_DAMAGED) ? 1 : 0;
    leave_handle(this);
    return damaged;
}

uint32_t SubFile::damaged_chunk()
{
    enter_handle(this);
    uint32_t chunk = first_damaged;
    leave_handle(this);
    return chunk;
}
