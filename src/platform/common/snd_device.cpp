// snd_device.cpp -- the snd_ calls: enumeration and new devices go to the backend in use (the
// host's by default), everything else to the backend that made the handle
#include <atomic>

#include "platform/common/snd_host.h"
#include "platform/snd.h"

// Read atomically by every call that has no handle, and swapped by snd_set_backend.
static std::atomic<const SndBackend*> snd_backend{&snd_host_backend};

static const SndBackend& backend()
{
    return *snd_backend.load(std::memory_order_acquire);
}

// A null handle goes to the backend in use, which answers it as it always has.
static const SndBackend& backend(const SndDevice* device)
{
    // Each handle carries the backend that made it, so switching the backend later never reroutes
    // calls on devices or buffers that already exist.
    return device ? *device->backend : backend();
}

static const SndBackend& backend(const SndBuffer* buffer)
{
    return buffer ? *buffer->backend : backend();
}

// Every slot is called without a check, so a table is taken only when it has them all.
static bool complete(const SndBackend& b)
{
    return b.enumerate && b.create && b.set_cooperative_level && b.get_caps && b.create_buffer && b.release_device &&
           b.set_format && b.get_buffer_caps && b.set_volume && b.lock && b.unlock && b.play && b.get_position &&
           b.restore && b.release_buffer;
}

// Gives the backend that was in use, or null with nothing changed when next lacks a slot. A null
// next goes back to the host's backend.
const SndBackend* snd_set_backend(const SndBackend* next)
{
    if (next && !complete(*next))
        return nullptr;
    return snd_backend.exchange(next ? next : &snd_host_backend, std::memory_order_acq_rel);
}

SndResult snd_enumerate(SndEnumCallback callback, void* context)
{
    return backend().enumerate(callback, context);
}

SndResult snd_create(int device_id, SndDevice** device)
{
    // The backend is loaded once and used both to create the device and to stamp it, so a
    // concurrent switch cannot split the two.
    const SndBackend& made_by = backend();
    SndResult result = made_by.create(device_id, device);
    // Only a successful create that yields a handle is stamped.
    if (result == SND_OK && *device)
        (*device)->backend = &made_by;
    return result;
}

SndResult snd_set_cooperative_level(SndDevice* device, void* window, uint32_t level)
{
    return backend(device).set_cooperative_level(device, window, level);
}

SndResult snd_get_caps(SndDevice* device, SndCaps* caps)
{
    return backend(device).get_caps(device, caps);
}

SndResult snd_create_buffer(SndDevice* device, const SndBufferDesc* desc, SndBuffer** buffer)
{
    // A buffer takes its device's backend, not whichever one is in use now.
    const SndBackend& made_by = backend(device);
    SndResult result = made_by.create_buffer(device, desc, buffer);
    if (result == SND_OK && *buffer)
        (*buffer)->backend = &made_by;
    return result;
}

void snd_release_device(SndDevice* device)
{
    // Release goes to the backend that made the handle, so that backend frees its own memory.
    backend(device).release_device(device);
}

SndResult snd_set_format(SndBuffer* buffer, const SndFormat* format)
{
    return backend(buffer).set_format(buffer, format);
}

SndResult snd_get_buffer_caps(SndBuffer* buffer, SndBufferCaps* caps)
{
    return backend(buffer).get_buffer_caps(buffer, caps);
}

SndResult snd_set_volume(SndBuffer* buffer, int32_t volume)
{
    return backend(buffer).set_volume(buffer, volume);
}

SndResult snd_lock(SndBuffer* buffer, uint32_t offset, uint32_t bytes, void** first, uint32_t* first_bytes,
                   void** second, uint32_t* second_bytes)
{
    return backend(buffer).lock(buffer, offset, bytes, first, first_bytes, second, second_bytes);
}

SndResult snd_unlock(SndBuffer* buffer, void* first, uint32_t first_bytes, void* second, uint32_t second_bytes)
{
    return backend(buffer).unlock(buffer, first, first_bytes, second, second_bytes);
}

SndResult snd_play(SndBuffer* buffer, uint32_t flags)
{
    return backend(buffer).play(buffer, flags);
}

SndResult snd_get_position(SndBuffer* buffer, uint32_t* play, uint32_t* write)
{
    return backend(buffer).get_position(buffer, play, write);
}

SndResult snd_restore(SndBuffer* buffer)
{
    return backend(buffer).restore(buffer);
}

void snd_release_buffer(SndBuffer* buffer)
{
    backend(buffer).release_buffer(buffer);
}
