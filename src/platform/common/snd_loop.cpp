// snd_loop.cpp -- looping buffers played a period at a time (the SDL2 and the virtual devices) or
// handed to a sound server as they are written (libpulse)
#include "platform/common/snd_loop.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Bits of a buffer's play_flags. With both clear the buffer is stopped and the player skips it.
constexpr uint32_t BUFFER_PLAYING = 0x1;
constexpr uint32_t BUFFER_LOOPING = 0x2;
// The largest secondary buffer, 16 MiB.
constexpr uint32_t MAX_BUFFER_BYTES = 1u << 24;

// Linear gain in 1/65536 for an attenuation in hundredths of a decibel; the floor is silence.
int32_t gain_for(int32_t volume)
{
    if (volume <= SND_VOLUME_MIN)
        return 0;
    if (volume >= SND_VOLUME_MAX)
        return 65536;
    // -600 (minus 6 dB), when above SND_VOLUME_MIN, gives 10^(-0.3) * 65536, about 32846, close to
    // half amplitude.
    return static_cast<int32_t>(std::lround(std::pow(10.0, volume / 2000.0) * 65536.0));
}

int32_t clamp16(int32_t v)
{
    // Keeps a mixed sample within signed 16 bits, so loud buffers saturate instead of wrapping
    // round.
    return v < -32768 ? -32768 : v > 32767 ? 32767 : v;
}

// Adds one playing buffer into the device's output from its cursor, looping or stopping at its end.
void play_buffer(SndLoopBuffer* b, int16_t* out, uint32_t frames)
{
    // The flags are read once per period, so a Play or stop made meanwhile takes effect from the
    // next period.
    uint32_t flags = b->play_flags.load(std::memory_order_acquire);
    if (!(flags & BUFFER_PLAYING))
        return;
    int32_t gain = snd_loop_gain(b);
    uint32_t cursor = b->play_cursor.load(std::memory_order_relaxed);
    for (uint32_t f = 0; f < frames; f++) {
        int16_t sample[2];
        // A frame is 4 bytes, two 16-bit samples. memcpy reads them at any alignment.
        memcpy(sample, b->data + cursor, 4);
        for (int c = 0; c < 2; c++) {
            // Unity gain skips the multiply. Otherwise a sample is scaled by gain / 65536: 1000 at
            // gain 32768 gives 500.
            int32_t s = gain == 65536 ? sample[c] : (sample[c] * gain) >> 16;
            out[f * 2 + c] = static_cast<int16_t>(clamp16(out[f * 2 + c] + s));
        }
        cursor += 4;
        // Sizes are whole frames (checked at creation), so the cursor meets bytes exactly. A
        // buffer that does not loop stops with its cursor back at 0, so its next Play starts from
        // the beginning.
        if (cursor >= b->bytes) {
            cursor = 0;
            if (!(flags & BUFFER_LOOPING)) {
                b->play_flags.store(0, std::memory_order_release);
                break;
            }
        }
    }
    b->play_cursor.store(cursor, std::memory_order_release);
}

bool output_format(const SndFormat* f)
{
    return f && f->format_tag == SND_FORMAT_PCM && f->channels == 2 && f->frames_per_second == SND_DEVICE_RATE &&
           f->bits_per_sample == 16 && f->block_align == 4;
}

// True once the device has stopped for good; the loss is kept until a reopen succeeds.
bool device_lost(SndLoopDevice* device)
{
    if (device->lost.load(std::memory_order_acquire))
        return true;
    // gone is optional for a host. Once it reports the loss, the flag keeps it without asking
    // again.
    if (device->host->gone && device->host->gone(device)) {
        device->lost.store(true, std::memory_order_release);
        return true;
    }
    return false;
}

}  // namespace

int32_t snd_loop_gain(const SndLoopBuffer* buffer)
{
    // The primary buffer's volume is the device's, added to each buffer's own: -300 and -300 play
    // as -600. A sum below the floor is held at SND_VOLUME_MIN.
    int32_t volume = buffer->volume.load(std::memory_order_relaxed);
    if (buffer->device)
        volume += buffer->device->volume.load(std::memory_order_relaxed);
    return gain_for(volume < SND_VOLUME_MIN ? SND_VOLUME_MIN : volume);
}

SndLoopDevice* snd_loop_device_new(const SndLoopHost* host, uint32_t host_id, uint32_t device_frames)
{
    // device_frames is used again in get_position for the write cursor.
    SndLoopDevice* device = new SndLoopDevice();
    device->host = host;
    device->host_id = host_id;
    device->device_frames = device_frames;
    return device;
}

void snd_loop_device_delete(SndLoopDevice* device)
{
    // Buffers outlive their device: clearing their pointer makes later Lock and Play report the
    // buffer lost, and Release then only frees its memory.
    for (int i = 0; i < device->buffer_count; i++)
        device->buffers[i]->device = nullptr;
    delete device;
}

// The backend's player calls this with the device held: buffer memory and the list are stable.
void snd_loop_play_period(SndLoopDevice* device, int16_t* out, uint32_t frames)
{
    // Zeroed first because play_buffer adds into it. A frame is 4 bytes.
    memset(out, 0, frames * 4);
    // A lost device plays nothing of the buffers: the music waits where it stood.
    if (device->lost.load(std::memory_order_acquire))
        return;
    for (int i = 0; i < device->buffer_count; i++)
        play_buffer(device->buffers[i], out, frames);
}

SndResult snd_loop_set_cooperative_level(SndDevice* /*device*/, void* /*window*/, uint32_t level)
{
    // No host lets a program write the mixing hardware's own buffer.
    if (level == SND_LEVEL_WRITEPRIMARY)
        return SNDERR_PRIOLEVELNEEDED;
    // Levels 1 through SND_LEVEL_EXCLUSIVE are accepted, apart from write-primary, and none of
    // them changes anything.
    return level >= 1 && level <= SND_LEVEL_EXCLUSIVE ? SND_OK : SNDERR_INVALIDPARAM;
}

SndResult snd_loop_get_caps(SndDevice* /*device*/, SndCaps* caps)
{
    caps->flags = SND_CAPS_PRIMARYMONO | SND_CAPS_PRIMARYSTEREO | SND_CAPS_PRIMARY8BIT | SND_CAPS_PRIMARY16BIT;
    return SND_OK;
}

SndResult snd_loop_create_buffer(SndDevice* handle, const SndBufferDesc* desc, SndBuffer** out)
{
    SndLoopDevice* device = snd_loop_device(handle);
    *out = nullptr;
    // A primary buffer has no memory and is not added to the device's list. Only secondary buffers
    // are mixed.
    bool primary = (desc->flags & SND_BUFFER_PRIMARY) != 0;
    uint8_t* data = nullptr;
    if (!primary) {
        if (!output_format(desc->format))
            return SNDERR_BADFORMAT;
        // At least one frame, whole frames only, and no more than 16 MiB.
        if (desc->bytes < 4 || desc->bytes % 4 != 0 || desc->bytes > MAX_BUFFER_BYTES)
            return SNDERR_INVALIDPARAM;
        data = static_cast<uint8_t*>(calloc(desc->bytes, 1));
        if (!data)
            return SNDERR_OUTOFMEMORY;
    }
    SndLoopBuffer* buffer = new SndLoopBuffer();
    buffer->device = device;
    buffer->primary = primary;
    buffer->data = data;
    buffer->bytes = primary ? 0 : desc->bytes;
    if (!primary) {
        // Held while the list changes, so the player never sees it half updated. When the list is
        // full the new buffer is freed and out of memory is reported.
        device->host->hold(device);
        bool room = device->buffer_count < SND_MAX_BUFFERS;
        if (room)
            device->buffers[device->buffer_count++] = buffer;
        device->host->release(device);
        if (!room) {
            free(data);
            delete buffer;
            return SNDERR_OUTOFMEMORY;
        }
    }
    *out = buffer;
    return SND_OK;
}

SndResult snd_loop_set_format(SndBuffer* handle, const SndFormat* format)
{
    SndLoopBuffer* buffer = snd_loop_buffer(handle);
    // Only the primary buffer takes a format, any PCM one. A secondary buffer's format is fixed
    // when it is created.
    if (!buffer->primary)
        return SNDERR_INVALIDCALL;
    return format && format->format_tag == SND_FORMAT_PCM ? SND_OK : SNDERR_BADFORMAT;
}

SndResult snd_loop_get_buffer_caps(SndBuffer* handle, SndBufferCaps* caps)
{
    SndLoopBuffer* buffer = snd_loop_buffer(handle);
    caps->flags = SND_BUFFER_CTRLVOLUME | (buffer->primary ? SND_BUFFER_PRIMARY : 0);
    caps->bytes = buffer->bytes;
    return SND_OK;
}

SndResult snd_loop_set_volume(SndBuffer* handle, int32_t volume)
{
    SndLoopBuffer* buffer = snd_loop_buffer(handle);
    if (volume < SND_VOLUME_MIN || volume > SND_VOLUME_MAX)
        return SNDERR_INVALIDPARAM;
    // Setting the primary buffer's volume sets the whole device's, which is added to each buffer's
    // own.
    if (buffer->primary) {
        if (buffer->device)
            buffer->device->volume.store(volume);
    } else {
        buffer->volume.store(volume);
    }
    return SND_OK;
}

// The device stays held from Lock to Unlock, so the player never reads a region half written.
SndResult snd_loop_lock(SndBuffer* handle, uint32_t offset, uint32_t bytes, void** first, uint32_t* first_bytes,
                        void** second, uint32_t* second_bytes)
{
    SndLoopBuffer* buffer = snd_loop_buffer(handle);
    if (buffer->primary)
        return SNDERR_PRIOLEVELNEEDED;
    // A detached or lost buffer is reported lost before its lock state is looked at.
    if (!buffer->device || device_lost(buffer->device))
        return SNDERR_BUFFERLOST;
    if (buffer->locked)
        return SNDERR_INVALIDCALL;
    // A lock may wrap: in 4096 bytes, offset 3072 with 2048 bytes gives 1024 bytes at data + 3072
    // and 1024 at data. A wrap needs a second pointer.
    if (bytes == 0 || offset >= buffer->bytes || bytes > buffer->bytes)
        return SNDERR_INVALIDPARAM;
    uint32_t to_end = buffer->bytes - offset;
    if (bytes > to_end && !second)
        return SNDERR_INVALIDPARAM;
    // The hold taken here lasts until Unlock, or until Release when the buffer is released while
    // locked.
    buffer->device->host->hold(buffer->device);
    buffer->locked = true;
    *first = buffer->data + offset;
    *first_bytes = bytes < to_end ? bytes : to_end;
    if (second) {
        *second = bytes > to_end ? buffer->data : nullptr;
        *second_bytes = bytes > to_end ? bytes - to_end : 0;
    }
    return SND_OK;
}

// A host without a player of its own takes the regions now, in the order they play.
static SndResult commit(SndLoopBuffer* buffer, const void* region, uint32_t bytes)
{
    const uint8_t* at = static_cast<const uint8_t*>(region);
    if (!at || bytes == 0)
        return SND_OK;
    // The region must lie inside data. Comparing the offset with bytes - bytes avoids overflowing
    // at + bytes.
    if (at < buffer->data || bytes > buffer->bytes || at - buffer->data > buffer->bytes - bytes)
        return SNDERR_INVALIDPARAM;
    return buffer->device->host->commit(buffer, at, bytes);
}

SndResult snd_loop_unlock(SndBuffer* handle, void* first, uint32_t first_bytes, void* second, uint32_t second_bytes)
{
    SndLoopBuffer* buffer = snd_loop_buffer(handle);
    if (buffer->primary || !buffer->locked)
        return SNDERR_INVALIDCALL;
    buffer->locked = false;
    SndLoopDevice* device = buffer->device;
    if (!device)
        return SND_OK;
    SndResult result = SND_OK;
    // Only hosts with commit get the regions: the first, then the second unless the first failed.
    // The hold is released either way.
    if (device->host->commit) {
        result = commit(buffer, first, first_bytes);
        if (result == SND_OK)
            result = commit(buffer, second, second_bytes);
    }
    device->host->release(device);
    return result;
}

SndResult snd_loop_play(SndBuffer* handle, uint32_t flags)
{
    SndLoopBuffer* buffer = snd_loop_buffer(handle);
    if (buffer->primary)
        return SND_OK;  // the device always runs
    if (!buffer->device || device_lost(buffer->device))
        return SNDERR_BUFFERLOST;
    // The flags are replaced but the cursor is kept, so a buffer played again resumes where its
    // cursor stands. Looping is chosen anew on each call.
    buffer->play_flags.store(BUFFER_PLAYING | ((flags & SND_PLAY_LOOPING) ? BUFFER_LOOPING : 0),
                             std::memory_order_release);
    // start is optional for a host.
    return buffer->device->host->start ? buffer->device->host->start(buffer) : SND_OK;
}

SndResult snd_loop_get_position(SndBuffer* handle, uint32_t* play, uint32_t* write)
{
    SndLoopBuffer* buffer = snd_loop_buffer(handle);
    if (buffer->primary || !buffer->device)
        return SNDERR_INVALIDCALL;
    if (device_lost(buffer->device))
        return SNDERR_BUFFERLOST;
    // The write cursor lies one device period ahead of the play cursor: cursor 15360 in 16384
    // bytes with 1024 device frames gives (15360 + 4096) % 16384 = 3072.
    SndLoopDevice* device = buffer->device;
    // A host that keeps its own cursor reports it. Otherwise the player's cursor is used.
    uint32_t cursor =
        device->host->cursor ? device->host->cursor(buffer) : buffer->play_cursor.load(std::memory_order_acquire);
    *play = cursor;
    // What the device has already taken lies ahead of the play cursor.
    if (write)
        *write = (cursor + device->device_frames * 4) % buffer->bytes;
    return SND_OK;
}

SndResult snd_loop_restore(SndBuffer* handle)
{
    SndLoopBuffer* buffer = snd_loop_buffer(handle);
    if (buffer->primary)
        return SND_OK;
    SndLoopDevice* device = buffer->device;
    if (!device)
        return SNDERR_BUFFERLOST;
    // Restore does work only when the device is lost. A buffer still locked, or a host without
    // reopen, leaves it lost.
    if (!device_lost(device))
        return SND_OK;
    if (buffer->locked || !device->host->reopen)
        return SNDERR_BUFFERLOST;
    // The host's player is closed while it reopens: the buffers start afresh, as lost memory
    // that is restored does.
    for (int i = 0; i < device->buffer_count; i++) {
        // Every buffer of the device is stopped and rewound, not only the one being restored.
        device->buffers[i]->play_flags.store(0, std::memory_order_relaxed);
        device->buffers[i]->play_cursor.store(0, std::memory_order_relaxed);
    }
    // The loss is cleared only after a successful reopen. On failure the buffers stay stopped and
    // the device stays lost.
    if (device->host->reopen(device) != SND_OK)
        return SNDERR_BUFFERLOST;
    device->lost.store(false, std::memory_order_release);
    return SND_OK;
}

void snd_loop_release_buffer(SndBuffer* handle)
{
    SndLoopBuffer* buffer = snd_loop_buffer(handle);
    if (!buffer)
        return;
    SndLoopDevice* device = buffer->device;
    if (device && !buffer->primary) {
        // A buffer released while locked first gives back the hold Lock took, then takes a fresh
        // one to leave the list.
        if (buffer->locked)
            device->host->release(device);
        device->host->hold(device);
        for (int i = 0; i < device->buffer_count; i++) {
            if (device->buffers[i] == buffer) {
                // The last buffer moves into the gap, so the list's order is not kept.
                device->buffers[i] = device->buffers[--device->buffer_count];
                break;
            }
        }
        device->host->release(device);
    }
    // A primary buffer has null data, which free accepts.
    free(buffer->data);
    delete buffer;
}
