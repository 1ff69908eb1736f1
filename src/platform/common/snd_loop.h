// snd_loop.h -- looping buffers that a device plays by taking a period of frames at a time, or
// that a sound server takes as they are written: the part of the sound device that the host's
// backends (libpulse, SDL2) and the virtual one share
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/snd.h"

constexpr uint32_t SND_DEVICE_RATE = 22050;
// The play cursor moves a period at a time: shorter than the mixer's chunk (1470 frames), so that
// its pacing holds, and long enough that the device wakes its thread seldom. A sound server holds
// about one period more before it is heard: 1024 frames would bring a track change near 200 ms.
constexpr uint32_t SND_DEVICE_FRAMES = 768;
constexpr int SND_MAX_BUFFERS = 16;

struct SndLoopDevice;
struct SndLoopBuffer;

// How a backend keeps its player out of the buffers while one changes, and, for a host whose
// device can go away, how it tells and how it opens the device again. A host that has no player
// of its own (a sound server that holds what was written ahead) takes each region as it is
// unlocked, starts with Play and tells the play cursor; the others leave those slots null.
struct SndLoopHost {
    void (*hold)(SndLoopDevice* device);
    void (*release)(SndLoopDevice* device);
    bool (*gone)(SndLoopDevice* device);                                                // null: never goes away
    SndResult (*reopen)(SndLoopDevice* device);                                         // SND_OK once it plays again
    SndResult (*commit)(SndLoopBuffer* buffer, const uint8_t* region, uint32_t bytes);  // an unlocked region
    SndResult (*start)(SndLoopBuffer* buffer);                                          // Play
    uint32_t (*cursor)(SndLoopBuffer* buffer);                                          // the play cursor
    void (*close)(SndDevice* device);  // releases the device; null where the backend's table does
};

// The handles of this backend: each extends the contract's, which carries the backend.
struct SndLoopDevice : SndDevice {
    const SndLoopHost* host;
    uint32_t host_id;                         // the backend's own handle for the device
    void* host_data;                          // and what else it keeps of it
    uint32_t device_frames;                   // frames the device takes per period
    std::atomic<bool> lost{false};            // stopped for good: every buffer is lost until reopened
    std::atomic<int32_t> volume;              // the primary buffer's volume: applies to everything played
    SndLoopBuffer* buffers[SND_MAX_BUFFERS];  // secondary buffers; changed while held
    int buffer_count;
};

struct SndLoopBuffer : SndBuffer {
    SndLoopDevice* device;
    bool primary;
    uint8_t* data;
    uint32_t bytes;
    bool locked;
    std::atomic<uint32_t> play_cursor;
    std::atomic<uint32_t> play_flags;
    std::atomic<int32_t> volume;
};

// The backend's own record behind a handle it made.
inline SndLoopDevice* snd_loop_device(SndDevice* device)
{
    return static_cast<SndLoopDevice*>(device);
}
inline SndLoopBuffer* snd_loop_buffer(SndBuffer* buffer)
{
    return static_cast<SndLoopBuffer*>(buffer);
}

// A device with no buffers yet; the backend opens its host side.
SndLoopDevice* snd_loop_device_new(const SndLoopHost* host, uint32_t host_id, uint32_t device_frames);
// Called once the backend's player has stopped for good: the buffers outlive the device.
void snd_loop_device_delete(SndLoopDevice* device);
// One period of the device: the next frames of every playing buffer, mixed at their volumes,
// into out (frames stereo frames); each playing buffer's cursor moves on.
void snd_loop_play_period(SndLoopDevice* device, int16_t* out, uint32_t frames);

// The gain, in 1/65536, at which a buffer is heard: its own volume and the device's together.
int32_t snd_loop_gain(const SndLoopBuffer* buffer);

// The snd_ operations that do not depend on the host.
SndResult snd_loop_set_cooperative_level(SndDevice* device, void* window, uint32_t level);
SndResult snd_loop_get_caps(SndDevice* device, SndCaps* caps);
SndResult snd_loop_create_buffer(SndDevice* handle, const SndBufferDesc* desc, SndBuffer** out);
SndResult snd_loop_set_format(SndBuffer* handle, const SndFormat* format);
SndResult snd_loop_get_buffer_caps(SndBuffer* handle, SndBufferCaps* caps);
SndResult snd_loop_set_volume(SndBuffer* handle, int32_t volume);
SndResult snd_loop_lock(SndBuffer* handle, uint32_t offset, uint32_t bytes, void** first, uint32_t* first_bytes,
                        void** second, uint32_t* second_bytes);
SndResult snd_loop_unlock(SndBuffer* handle, void* first, uint32_t first_bytes, void* second, uint32_t second_bytes);
SndResult snd_loop_play(SndBuffer* handle, uint32_t flags);
SndResult snd_loop_get_position(SndBuffer* handle, uint32_t* play, uint32_t* write);
// A lost device is opened again by its host; its buffers come back stopped at offset 0.
SndResult snd_loop_restore(SndBuffer* handle);
void snd_loop_release_buffer(SndBuffer* handle);

// The table of a backend over looping buffers: the host's own enumeration, device creation and
// release, and the shared operations for every other slot, each filled by its name.
constexpr SndBackend snd_loop_backend(SndResult (*enumerate)(SndEnumCallback, void*),
                                      SndResult (*create)(int, SndDevice**), void (*release_device)(SndDevice*))
{
    SndBackend table{};
    table.enumerate = enumerate;
    table.create = create;
    table.set_cooperative_level = snd_loop_set_cooperative_level;
    table.get_caps = snd_loop_get_caps;
    table.create_buffer = snd_loop_create_buffer;
    table.release_device = release_device;
    table.set_format = snd_loop_set_format;
    table.get_buffer_caps = snd_loop_get_buffer_caps;
    table.set_volume = snd_loop_set_volume;
    table.lock = snd_loop_lock;
    table.unlock = snd_loop_unlock;
    table.play = snd_loop_play;
    table.get_position = snd_loop_get_position;
    table.restore = snd_loop_restore;
    table.release_buffer = snd_loop_release_buffer;
    return table;
}
