// dsps.cpp -- stream slots: rings that a producer fills ahead of the mixer
#include <cstdlib>

#include "debug/report.h"
#include "dsp/dsp_internal.h"

// Reports give the line of this file (__LINE__): the mixer's messages fix no line numbers.
static const char* const SOURCE = "dsp/dsps";

// The slot's mix record comes right after the voices.
static MixRecord& slot_record(int index)
{
    // With 32 voices, slot 0 uses records[32] and slot 1 uses records[33], the last of the 34
    // records.
    return dsp_state.records[dsp_state.voice_count.load() + index];
}

static StreamSlot& checked_slot(int index)
{
    // The bound is the current stream count, not DSP_MAX_STREAMS, so a lowered count disables the
    // upper slots.
    if (index < 0 || index >= dsp_state.stream_count.load())
        report_fatal(SOURCE, __LINE__, "invalid stream index");
    return dsp_state.slots[index];
}

static StreamSlot& ready_slot(int index)
{
    StreamSlot& slot = checked_slot(index);
    // Every call but alloc, free and get_flags goes through here and needs an allocated slot.
    if (!(slot.flags.load() & STREAM_ALLOCATED))
        report_fatal(SOURCE, __LINE__, "stream is not ready!");
    return slot;
}

// The ring, slot fields and record are filled first, and the ALLOCATED flag comes last. Other
// calls therefore pass ready_slot only once everything is set.
void dsps_alloc(int index, uint32_t size, int rate, int bits, int channels)
{
    StreamSlot& slot = checked_slot(index);
    uint32_t flags = slot.flags.load();
    if (flags & STREAM_ALLOCATED)
        report_fatal(SOURCE, __LINE__, "stream already allocated!");
    if (flags & STREAM_PLAYING)
        report_fatal(SOURCE, __LINE__, "stream still playing!");
    // The mixer wraps at the last whole frame, so the producer must too: otherwise the two drift
    // apart by the left-over bytes on every lap and 16-bit audio turns to byte-shifted noise.
    size = dsps_ring_size(size, bits, channels);
    // Zeroed, so that a ring played before its first fill sounds silent rather than stale heap.
    uint8_t* buffer = static_cast<uint8_t*>(calloc(size ? size : 1, 1));
    SyncLock* lock = sync_lock_create();
    // Both results are checked together; a failure is a fatal report.
    if (!buffer || !lock)
        report_fatal(SOURCE, __LINE__, "failed to allocate stream buffer");
    slot.buffer = buffer;
    slot.size = size;
    slot.write_offset = 0;
    slot.read_offset = 0;
    slot.fill = 0;
    slot.lock = lock;

    mixer_lock_enter();
    MixRecord& r = slot_record(index);
    // Streams always loop: at the end of the ring the mixer returns to its start.
    uint32_t mix_flags = MIX_STREAM | MIX_LOOP;
    if (bits == 16)
        mix_flags |= MIX_16BIT;
    if (channels == 2)
        mix_flags |= MIX_STEREO;
    r.flags.store(mix_flags);
    r.position.store(buffer);
    r.start = buffer;
    r.end = buffer + size;
    // Full stream volume is 32767; the 8-bit gains are its high byte, 127.
    r.volume = 32767;
    r.left_gain16 = 32767;
    r.right_gain16 = 32767;
    r.left_gain8 = 127;
    r.right_gain8 = 127;
    r.fraction = 0;
    // A rate of 22050 gives step 256 (one source frame per output frame), 11025 gives 128 and
    // 44100 gives 512.
    r.step = dsp_step_for_rate(static_cast<uint32_t>(rate));
    mixer_lock_leave();

    // The counter makes dsp_set_voice_count and dsp_set_stream_count refuse while any slot exists.
    dsp_state.allocated_streams.fetch_add(1);
    slot.flags.fetch_or(STREAM_ALLOCATED);
}

static void stop_slot(StreamSlot& slot, int index)
{
    mixer_lock_enter();
    // The record stops under the mixer lock before the slot flag is cleared.
    slot_record(index).flags.fetch_and(~MIX_PLAYING);
    mixer_lock_leave();
    slot.flags.fetch_and(~STREAM_PLAYING);
}

void dsps_free(int index)
{
    StreamSlot& slot = checked_slot(index);
    if (!(slot.flags.load() & STREAM_ALLOCATED))
        report_fatal(SOURCE, __LINE__, "stream is not allocated!");
    // A playing slot is stopped first, so the mixer no longer mixes its record.
    if (slot.flags.load() & STREAM_PLAYING)
        stop_slot(slot, index);
    sync_lock_destroy(slot.lock);
    slot.lock = nullptr;
    // The record keeps no pointer into the freed ring.
    mixer_lock_enter();
    MixRecord& r = slot_record(index);
    r.position.store(nullptr);
    r.start = nullptr;
    r.end = nullptr;
    mixer_lock_leave();
    // The ring is freed only after the record has dropped its pointers.
    free(slot.buffer);
    slot.buffer = nullptr;
    dsp_state.allocated_streams.fetch_sub(1);
    slot.flags.fetch_and(~STREAM_ALLOCATED);
}

void dsps_reset(int index)
{
    StreamSlot& slot = ready_slot(index);
    if (slot.flags.load() & STREAM_PLAYING)
        report_fatal(SOURCE, __LINE__, "stream is playing!");
    // Zeroing fill and both offsets makes the next dsps_get_space report the whole ring free.
    sync_lock_enter(slot.lock);
    slot.read_offset = 0;
    slot.fill = 0;
    slot.write_offset = 0;
    sync_lock_leave(slot.lock);
    mixer_lock_enter();
    // The mixer restarts from the ring's first byte.
    slot_record(index).position.store(slot.buffer);
    mixer_lock_leave();
}

void dsps_play(int index)
{
    StreamSlot& slot = ready_slot(index);
    if (slot.flags.load() & STREAM_PLAYING)
        report_fatal(SOURCE, __LINE__, "stream is already playing!");
    sync_lock_enter(slot.lock);
    // Playback resumes at the read offset last seen by dsps_get_space, which matches the
    // producer's accounting.
    uint32_t read_offset = slot.read_offset;
    sync_lock_leave(slot.lock);
    mixer_lock_enter();
    MixRecord& r = slot_record(index);
    r.position.store(slot.buffer + read_offset);
    // The position and the PLAYING flag change in one locked section, so no pass starts from a
    // stale position.
    r.flags.fetch_or(MIX_PLAYING);
    mixer_lock_leave();
    slot.flags.fetch_or(STREAM_PLAYING);
}

void dsps_stop(int index)
{
    StreamSlot& slot = ready_slot(index);
    if (!(slot.flags.load() & STREAM_PLAYING))
        report_fatal(SOURCE, __LINE__, "stream isnt playing!");
    stop_slot(slot, index);
}

void dsps_set_volume(int index, int volume)
{
    ready_slot(index);
    // Maps 0..65535 onto 0..32767. For example, 65535 gives 32767 and 32768 gives 16383
    // (32768*32767/65535 = 16383.75, truncated).
    uint32_t v = (static_cast<uint32_t>(volume) & 0xFFFF) * 32767u / 65535u;
    mixer_lock_enter();
    MixRecord& r = slot_record(index);
    r.volume = static_cast<uint16_t>(v);
    r.left_gain16 = static_cast<int16_t>(v);
    r.right_gain16 = static_cast<int16_t>(v);
    r.left_gain8 = static_cast<int8_t>(v / 256);
    r.right_gain8 = static_cast<int8_t>(v / 256);
    mixer_lock_leave();
}

uint32_t dsps_get_flags(int index)
{
    return checked_slot(index).flags.load();
}

uint32_t dsps_get_space(int index)
{
    StreamSlot& slot = ready_slot(index);
    sync_lock_enter(slot.lock);
    // The mixer's position, read as one word without the mixer lock: a value from just before
    // or just after a pass is equally good.
    const uint8_t* position = slot_record(index).position.load(std::memory_order_relaxed);
    uint32_t pos = static_cast<uint32_t>(position - slot.buffer);
    // A negative fill marks an underrun seen on the last call. The accounting restarts at the
    // mixer's position, and the whole ring counts as free.
    if (slot.fill < 0) {
        slot.fill = 0;
        slot.read_offset = pos;
        sync_lock_leave(slot.lock);
        return slot.size;
    }
    uint32_t consumed = 0;
    // The consumed bytes count the way around the ring. With size 1000, read offset 900 and
    // position 100, consumed is 1000-900+100 = 200. Equal offsets count as nothing consumed.
    if (slot.read_offset < pos)
        consumed = pos - slot.read_offset;
    else if (slot.read_offset > pos)
        consumed = slot.size - slot.read_offset + pos;
    // With fill 150, those 200 bytes exceed what was committed, so one underrun is counted and
    // fill goes negative.
    if (consumed > static_cast<uint32_t>(slot.fill))
        dsp_state.underrun_counter.fetch_add(1, std::memory_order_relaxed);
    slot.fill -= static_cast<int32_t>(consumed);
    slot.read_offset = pos;
    // With fill 300 and 200 consumed, fill becomes 100 and 900 bytes are free.
    uint32_t space = slot.size - static_cast<uint32_t>(slot.fill);
    sync_lock_leave(slot.lock);
    return space;
}

void dsps_lock(int index, uint32_t wanted, uint8_t** region, uint32_t* length)
{
    StreamSlot& slot = ready_slot(index);
    if (slot.flags.load() & STREAM_LOCKED)
        report_fatal(SOURCE, __LINE__, "stream is already locked!");
    // With size 1000, write offset 900 and 300 bytes wanted, the region is 100 bytes; the rest
    // needs another lock after the unlock. The wanted amount is not checked against dsps_get_space
    // here.
    uint32_t room = slot.size - slot.write_offset;
    slot.lock_pointer = slot.buffer + slot.write_offset;
    slot.lock_length = wanted < room ? wanted : room;
    *region = slot.lock_pointer;
    *length = slot.lock_length;
    slot.flags.fetch_or(STREAM_LOCKED);
}

void dsps_unlock(int index)
{
    StreamSlot& slot = ready_slot(index);
    if (!(slot.flags.load() & STREAM_LOCKED))
        report_fatal(SOURCE, __LINE__, "stream isn't locked!");
    sync_lock_enter(slot.lock);
    // The offset wraps at the ring end: 900 + 100 = 1000 becomes 0.
    slot.write_offset += slot.lock_length;
    if (slot.write_offset >= slot.size)
        slot.write_offset -= slot.size;
    // Committed bytes raise fill until dsps_get_space sees the mixer consume them.
    slot.fill += static_cast<int32_t>(slot.lock_length);
    sync_lock_leave(slot.lock);
    slot.flags.fetch_and(~STREAM_LOCKED);
}
