// thread.cpp -- streamer_thread: keeps stream slot 0 filled with segments and serves sub-file reads
#include <algorithm>
#include <cstring>

#include "Streamer/chunk_copy.h"
#include "Streamer/stream_file.h"
#include "Streamer/streamer_internal.h"
#include "debug/report.h"
#include "dsp/dsp.h"
#include "platform/sync.h"

// Reports name the engine's source as the report convention fixes it, with the line numbers of
// its messages written out: they are part of each message's text, not lines of this file.
static const char* const SOURCE = "Streamer/thread";

static constexpr uint32_t END_WAIT_SLICE_MS = 20;

// Set by the fill when it went round a cycle of segments without audio: nothing will ever fit
// better, so the pass waits like a stopped one instead of spinning.
static bool fill_stalled;

// ---- Segments ----

static uint32_t segment_length()
{
    int32_t position = streamer_state.position;
    if (position < 0)
        return 0;
    const Segment& s = stream_file.segments[position];
    return s.audio_end - s.audio_start;
}

static void push_return(uint32_t segment)
{
    streamer_state.return_stack[streamer_state.return_index] = segment;
    streamer_state.return_index = (streamer_state.return_index + 1) % RETURN_STACK_SIZE;
}

// Opening a file resets the index only, so an entry may have been pushed while another file was
// open: one that is not a segment of this file returns to segment 0.
static uint32_t pop_return()
{
    streamer_state.return_index = (streamer_state.return_index + RETURN_STACK_SIZE - 1) % RETURN_STACK_SIZE;
    uint32_t segment = streamer_state.return_stack[streamer_state.return_index];
    uint32_t count = stream_file.header->segment_count;
    if (segment >= count) {
        report_warning(SOURCE, __LINE__, "Return entry %u is not a segment of this file (%u segments); returning to 0",
                       segment, count);
        return 0;
    }
    return segment;
}

// The successor of the segment just queued: its branches in table order, else the alternative
// nearest to the level, else the next index (wrapping before the last segment).
static void choose_successor()
{
    int32_t position = streamer_state.position;
    const Segment& s = stream_file.segments[position];
    int8_t request = streamer_state.branch_request;
    for (uint32_t b = 0; b < s.branches; b++) {
        const Branch& branch = stream_file.branches[s.first_branch + b];
        if (branch.key == BRANCH_RETURN) {
            streamer_state.position = static_cast<int32_t>(pop_return());
            return;
        }
        if (branch.key == BRANCH_END) {
            streamer_set_bits(STREAMER_END);
            continue;
        }
        if (request >= 0 && branch.key == static_cast<uint8_t>(request)) {
            push_return(static_cast<uint32_t>(position));
            streamer_state.position = static_cast<int32_t>(branch.target);
            streamer_state.branch_request = -1;
            return;
        }
    }
    if (s.alternatives != 0) {
        uint8_t level = streamer_state.level;
        const Alternative* best = nullptr;
        int best_distance = 256;
        for (uint32_t a = 0; a < s.alternatives; a++) {
            const Alternative& alternative = stream_file.alternatives[s.first_alternative + a];
            int distance = alternative.key > level ? alternative.key - level : level - alternative.key;
            if (distance < best_distance) {
                best = &alternative;
                best_distance = distance;
            }
        }
        streamer_state.position = static_cast<int32_t>(best->target);
        return;
    }
    uint32_t next = static_cast<uint32_t>(position) + 1;
    streamer_state.position = next >= stream_file.header->segment_count - 1 ? 0 : static_cast<int32_t>(next);
}

// Straight from the file into the ring, in one or two pieces (the second at the ring's start).
static void queue_segment()
{
    const Segment& s = stream_file.segments[streamer_state.position];
    StreamerTraceHook trace = streamer_state.trace_hook;
    if (trace)
        trace(streamer_state.position);
    uint32_t n = s.audio_end - s.audio_start;
    uint32_t p = s.audio_start;
    int64_t failed_at = -1;
    uint32_t silent = 0;
    while (n != 0) {
        uint8_t* region;
        uint32_t granted;
        dsps_lock(STREAMER_SLOT, n, &region, &granted);
        if (!region)
            report_fatal(SOURCE, 394, "failed to lock stream buffer");
        size_t got = file_seek(stream_file.file, static_cast<int32_t>(p)) == 0
                         ? file_read(stream_file.file, region, granted)
                         : 0;
        // What a failed or short read did not fill would play the ring's earlier audio again.
        if (got < granted) {
            memset(region + got, 0, granted - got);
            if (failed_at < 0)
                failed_at = int64_t(p) + int64_t(got);
            silent += granted - static_cast<uint32_t>(got);
        }
        n -= granted;
        p += granted;
        dsps_unlock(STREAMER_SLOT);
    }
    // The segment's rules hold as if it had been read: a disc that comes back plays on.
    if (failed_at >= 0) {
        stream_file_read_failed(static_cast<uint32_t>(failed_at));
        report_warning(SOURCE, __LINE__,
                       "Stream file %s cannot be read at byte %u: %u bytes of segment %d play as silence",
                       stream_file.path, static_cast<uint32_t>(failed_at), silent, streamer_state.position.load());
    }
    choose_successor();
}

// Whole segments while each fits with a byte to spare. A cycle of empty segments always fits,
// so a round of segment_count segments without a byte ends the fill.
static void fill()
{
    uint32_t count = stream_file.header->segment_count;
    uint32_t empty_run = 0;
    fill_stalled = false;
    while (segment_length() < dsps_get_space(STREAMER_SLOT)) {
        uint32_t length = segment_length();
        queue_segment();
        empty_run = length ? 0 : empty_run + 1;
        if (empty_run >= count) {
            fill_stalled = true;
            return;
        }
    }
}

// ---- Sub-file reads ----

// The copy of a chunk to read first: the one at the file's current offset, else where the search
// ended. Its index in the packet offset table.
static uint32_t choose_packet(const Chunk& chunk, int64_t current)
{
    uint32_t low = chunk.first_packet;
    uint32_t high = chunk.first_packet + chunk.packets;
    int64_t examined = -1;
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        examined = middle;
        uint32_t offset = stream_file.packets[middle];
        if (offset < current)
            low = middle + 1;
        else if (offset > current)
            high = middle;
        else
            break;
    }
    if (examined < 0)
        report_fatal(SOURCE, 196, "File chunk without packet!");
    return static_cast<uint32_t>(examined);
}

enum ChunkLoad { CHUNK_INTACT, CHUNK_TRYING, CHUNK_LOST };

// Expands a chunk into file_buffer[1], one stored copy a pass: the chosen copy, and when that one
// is damaged the chunk's other copies in turn, from the next one on. Each distinct offset is read
// once and at most SUBFILE_COPIES_TRIED of them, however many copies the table lists, so a file
// whose table repeats one damaged copy costs a few reads and one warning. CHUNK_TRYING: another
// copy is to be read on the next pass. CHUNK_LOST: no intact copy; the chunk then reads as zeros,
// so the read still completes with the right length.
static ChunkLoad load_chunk(SubFile* file, uint32_t index, int64_t current)
{
    const Chunk& chunk = stream_file.chunks[index];
    if (!file->trying || file->trying_chunk != index) {
        file->trying = true;
        file->trying_chunk = index;
        file->trying_first = choose_packet(chunk, current) - chunk.first_packet;
        file->trying_next = 0;
        file->tried = 0;
    }
    uint32_t packet = 0;
    bool untried = false;
    while (!untried && file->trying_next < chunk.packets && file->tried < SUBFILE_COPIES_TRIED) {
        packet = chunk.first_packet + (file->trying_first + file->trying_next++) % chunk.packets;
        untried = std::find(file->tried_offsets, file->tried_offsets + file->tried, stream_file.packets[packet]) ==
                  file->tried_offsets + file->tried;
    }
    if (!untried) {
        file->trying = false;
        report_warning(SOURCE, __LINE__,
                       "Damaged chunk %u: no intact copy among the %u tried; its %u bytes read as zeros", index,
                       file->tried, chunk.end - chunk.start);
        memset(stream_file.file_buffer[1], 0, chunk.end - chunk.start);
        return CHUNK_LOST;
    }
    file->tried_offsets[file->tried++] = stream_file.packets[packet];
    if (!chunk_read_copy(chunk, packet, stream_file.file_buffer[1]))
        return CHUNK_TRYING;
    file->trying = false;
    if (file->tried > 1)
        report_warning(SOURCE, __LINE__, "Damaged chunk %u: copy %u of %u at %u read in place of %u damaged", index,
                       packet - chunk.first_packet + 1, chunk.packets, stream_file.packets[packet], file->tried - 1);
    return CHUNK_INTACT;
}

// At most one chunk's worth of one read per pass, so a large read cannot starve the music.
static void serve(SubFile* file)
{
    file->stamp = streamer_state.loop_counter;
    if (file->loose_file) {
        file_seek(file->loose_file, static_cast<int32_t>(file->position));
        file_read(file->loose_file, file->destination, file->remaining);
        file->position += file->remaining;
        subfile_complete(file);
        return;
    }
    int64_t current = file_tell(stream_file.file);
    const DirEntry& entry = *file->entry;
    // The loader made the chunks cover the sub-file without a gap and a pending read lies inside
    // it; should none hold the position all the same, the read ends in zeros rather than never.
    uint32_t index = entry.first_chunk;
    uint32_t last = entry.first_chunk + entry.chunks;
    while (index < last &&
           !(stream_file.chunks[index].start <= file->position && file->position < stream_file.chunks[index].end))
        index++;
    if (index == last) {
        memset(file->destination, 0, file->remaining);
        file->position += file->remaining;
        subfile_complete(file);
        return;
    }
    const Chunk& chunk = stream_file.chunks[index];
    if (static_cast<int32_t>(index) != streamer_state.cached_chunk) {
        // A chunk without an intact copy is not kept: every read of it is told, and tries again.
        ChunkLoad load = load_chunk(file, index, current);
        if (load == CHUNK_TRYING) {
            streamer_state.cached_chunk = -1;
            return;  // the next copy on a later pass: the locks are let go between reads
        }
        bool intact = load == CHUNK_INTACT;
        streamer_state.cached_chunk = intact ? static_cast<int32_t>(index) : -1;
        if (!intact && !(file->flags.fetch_or(SUBFILE_DAMAGED) & SUBFILE_DAMAGED))
            file->first_damaged = index;
    }
    uint32_t offset = file->position - chunk.start;
    uint32_t n = chunk.end - chunk.start - offset;
    if (n > file->remaining)
        n = file->remaining;
    memcpy(file->destination, stream_file.file_buffer[1] + offset, n);
    file->destination += n;
    file->position += n;
    file->remaining -= n;
    if (file->remaining == 0)
        subfile_complete(file);
}

// Serves one pending read, then says how long the thread may sleep.
static uint32_t service_step()
{
    sync_lock_enter(streamer_state.list_lock);
    SubFile* chosen = nullptr;
    for (SubFile* file = streamer_state.pending_list; file; file = file->next)
        if (!chosen || file->priority > chosen->priority ||
            (file->priority == chosen->priority && file->stamp < chosen->stamp))
            chosen = file;
    sync_lock_leave(streamer_state.list_lock);
    if (chosen)
        serve(chosen);

    sync_lock_enter(streamer_state.list_lock);
    bool more = streamer_state.pending_list != nullptr;
    sync_lock_leave(streamer_state.list_lock);
    if (more)
        return 0;
    uint32_t state = streamer_state.state;
    if (!(state & STREAMER_PLAY) || (state & STREAMER_PAUSE))
        return STREAMER_IDLE_WAIT;
    // Until the next segment fits, plus a mixing chunk's worth of playing time.
    int64_t short_by = int64_t(segment_length()) - int64_t(dsps_get_space(STREAMER_SLOT));
    if (short_by <= 0)
        return fill_stalled ? STREAMER_IDLE_WAIT : 0;
    uint64_t wait = uint64_t(short_by + STREAMER_MARGIN) * 1000 / streamer_state.bytes_per_second;
    return wait < SYNC_INFINITE ? static_cast<uint32_t>(wait) : SYNC_INFINITE - 1;
}

// ---- Playing ----

// Sleeps, holding state_lock, while the queued audio plays out. In slices: stop, close and destroy
// clear STREAMER_PLAY before they wait for the lock, and a file with a tiny byte rate could
// otherwise hold them for hours.
static void wait_out(uint32_t ms)
{
    uint32_t start = sync_time_ms();
    while (streamer_has(STREAMER_PLAY) && !streamer_has(STREAMER_QUIT)) {
        uint32_t spent = sync_time_ms() - start;
        if (spent >= ms)
            return;
        sync_sleep_ms(ms - spent < END_WAIT_SLICE_MS ? ms - spent : END_WAIT_SLICE_MS);
    }
}

static uint32_t play_step()
{
    uint32_t state = streamer_state.state;
    if (state & STREAMER_END) {
        // Let what is queued play out, then stop. An underrun reports more space than the ring.
        uint32_t space = dsps_get_space(STREAMER_SLOT);
        uint32_t queued = space < streamer_state.stream_buffer_size ? streamer_state.stream_buffer_size - space : 0;
        wait_out(static_cast<uint32_t>(uint64_t(queued) * 1000 / streamer_state.bytes_per_second));
        streamer_clear_bits(STREAMER_END | STREAMER_PLAY);
        streamer_unprime();
    } else if (!(state & STREAMER_PRIMED)) {
        streamer_set_bits(STREAMER_PRIMED);
        dsps_reset(STREAMER_SLOT);
        fill();
        dsps_play(STREAMER_SLOT);
    } else {
        fill();
    }
    return service_step();
}

static uint32_t pass()
{
    if (streamer_has(STREAMER_FLUSH)) {
        streamer_unprime();
        dsps_reset(STREAMER_SLOT);
        streamer_clear_bits(STREAMER_FLUSH | STREAMER_END);
    }
    uint32_t state = streamer_state.state;
    if ((state & STREAMER_HAS_AUDIO) && (state & STREAMER_PLAY)) {
        uint32_t wait = play_step();
        state = streamer_state.state;
        if (state & STREAMER_PRIMED) {
            if ((state & STREAMER_PAUSE) && !(state & STREAMER_HALTED)) {
                dsps_stop(STREAMER_SLOT);
                streamer_set_bits(STREAMER_HALTED);
            } else if (!(state & STREAMER_PAUSE) && (state & STREAMER_HALTED)) {
                dsps_play(STREAMER_SLOT);
                streamer_clear_bits(STREAMER_HALTED);
            }
        }
        return wait;
    }
    uint32_t wait = service_step();
    if (streamer_has(STREAMER_PRIMED))
        streamer_unprime();
    return wait;
}

int streamer_thread(void*)
{
    sync_lock_enter(streamer_state.thread_lock);
    while (!streamer_has(STREAMER_QUIT)) {
        streamer_state.loop_counter++;
        sync_lock_enter(streamer_state.state_lock);
        if (!streamer_has(STREAMER_OPEN)) {
            sync_lock_leave(streamer_state.state_lock);
            sync_event_wait(streamer_state.wake_event, SYNC_INFINITE);
            sync_event_reset(streamer_state.wake_event);
            continue;
        }
        uint32_t wait = pass();
        sync_lock_leave(streamer_state.state_lock);
        sync_event_wait(streamer_state.wake_event, wait);
        sync_event_reset(streamer_state.wake_event);
    }
    sync_lock_leave(streamer_state.thread_lock);
    return 0;
}
