// snd.h -- the sound device: enumeration, devices and looping buffers behind one backend table
#pragma once

#include <cstdint>

// Results: 0 on success, else one of the failure codes the system's code knows by value.
typedef int32_t SndResult;
constexpr SndResult SND_OK = 0;
constexpr SndResult SNDERR_ALLOCATED = static_cast<SndResult>(0x8878000Au);
constexpr SndResult SNDERR_ALREADYINITIALIZED = static_cast<SndResult>(0x88780082u);
constexpr SndResult SNDERR_BADFORMAT = static_cast<SndResult>(0x88780064u);
constexpr SndResult SNDERR_BUFFERLOST = static_cast<SndResult>(0x88780096u);
constexpr SndResult SNDERR_CONTROLUNAVAIL = static_cast<SndResult>(0x8878001Eu);
constexpr SndResult SNDERR_GENERIC = static_cast<SndResult>(0x80004005u);
constexpr SndResult SNDERR_INVALIDCALL = static_cast<SndResult>(0x88780032u);
constexpr SndResult SNDERR_INVALIDPARAM = static_cast<SndResult>(0x80070057u);
constexpr SndResult SNDERR_NOAGGREGATION = static_cast<SndResult>(0x80040110u);
constexpr SndResult SNDERR_NODRIVER = static_cast<SndResult>(0x88780078u);
constexpr SndResult SNDERR_OUTOFMEMORY = static_cast<SndResult>(0x8007000Eu);
constexpr SndResult SNDERR_PRIOLEVELNEEDED = static_cast<SndResult>(0x88780046u);
constexpr SndResult SNDERR_NOINTERFACE = static_cast<SndResult>(0x80004002u);

// Cooperative levels. Exclusive is granted; write-primary is refused by the host backend, since
// no host hands a program the mixing hardware's own buffer.
constexpr uint32_t SND_LEVEL_EXCLUSIVE = 3;
constexpr uint32_t SND_LEVEL_WRITEPRIMARY = 4;

// Device capability flags.
constexpr uint32_t SND_CAPS_PRIMARYMONO = 0x1;
constexpr uint32_t SND_CAPS_PRIMARYSTEREO = 0x2;
constexpr uint32_t SND_CAPS_PRIMARY8BIT = 0x4;
constexpr uint32_t SND_CAPS_PRIMARY16BIT = 0x8;

// Buffer description flags.
constexpr uint32_t SND_BUFFER_PRIMARY = 0x1;
constexpr uint32_t SND_BUFFER_CTRLVOLUME = 0x80;

constexpr uint32_t SND_PLAY_LOOPING = 0x1;

// Volumes are in hundredths of a decibel of attenuation.
constexpr int32_t SND_VOLUME_MIN = -10000;
constexpr int32_t SND_VOLUME_MAX = 0;

constexpr uint16_t SND_FORMAT_PCM = 1;

struct SndFormat {
    uint16_t format_tag;
    uint16_t channels;
    uint32_t frames_per_second;
    uint32_t bytes_per_second;
    uint16_t block_align;
    uint16_t bits_per_sample;
};

struct SndCaps {
    uint32_t flags;  // SND_CAPS_*
};

struct SndBufferDesc {
    uint32_t flags;           // SND_BUFFER_*
    uint32_t bytes;           // 0 for the primary buffer
    const SndFormat* format;  // null for the primary buffer
};

struct SndBufferCaps {
    uint32_t flags;
    uint32_t bytes;
};

struct SndBackend;

// A device or a buffer: the handle carries the backend that made it (set by snd_create and
// snd_create_buffer), and every call on it goes to that backend. Each backend's own record of a
// device or buffer extends the handle under a name of its own (struct SndLoopDevice : SndDevice).
struct SndDevice {
    const SndBackend* backend;
};
struct SndBuffer {
    const SndBackend* backend;
};

// Called once per output device in the host's order; returning false ends the enumeration.
// device_id 0 is the default device.
typedef bool (*SndEnumCallback)(int device_id, const char* description, const char* module, void* context);

// One backend: the host's (SDL2) or a test double.
struct SndBackend {
    SndResult (*enumerate)(SndEnumCallback callback, void* context);
    SndResult (*create)(int device_id, SndDevice** device);
    SndResult (*set_cooperative_level)(SndDevice* device, void* window, uint32_t level);
    SndResult (*get_caps)(SndDevice* device, SndCaps* caps);
    SndResult (*create_buffer)(SndDevice* device, const SndBufferDesc* desc, SndBuffer** buffer);
    void (*release_device)(SndDevice* device);
    SndResult (*set_format)(SndBuffer* buffer, const SndFormat* format);
    SndResult (*get_buffer_caps)(SndBuffer* buffer, SndBufferCaps* caps);
    SndResult (*set_volume)(SndBuffer* buffer, int32_t volume);
    SndResult (*lock)(SndBuffer* buffer, uint32_t offset, uint32_t bytes, void** first, uint32_t* first_bytes,
                      void** second, uint32_t* second_bytes);
    SndResult (*unlock)(SndBuffer* buffer, void* first, uint32_t first_bytes, void* second, uint32_t second_bytes);
    SndResult (*play)(SndBuffer* buffer, uint32_t flags);
    SndResult (*get_position)(SndBuffer* buffer, uint32_t* play, uint32_t* write);
    SndResult (*restore)(SndBuffer* buffer);
    void (*release_buffer)(SndBuffer* buffer);
};

// The backend that snd_enumerate and snd_create use from now on; null selects the host's. The
// devices and buffers made before keep theirs. Returns the previous backend; a table with an
// empty slot is refused, the backend in use stays and the result is null.
const SndBackend* snd_set_backend(const SndBackend* next);

SndResult snd_enumerate(SndEnumCallback callback, void* context);
SndResult snd_create(int device_id, SndDevice** device);
SndResult snd_set_cooperative_level(SndDevice* device, void* window, uint32_t level);
SndResult snd_get_caps(SndDevice* device, SndCaps* caps);
SndResult snd_create_buffer(SndDevice* device, const SndBufferDesc* desc, SndBuffer** buffer);
void snd_release_device(SndDevice* device);

SndResult snd_set_format(SndBuffer* buffer, const SndFormat* format);
SndResult snd_get_buffer_caps(SndBuffer* buffer, SndBufferCaps* caps);
SndResult snd_set_volume(SndBuffer* buffer, int32_t volume);
// Locks bytes at offset: one region, or two when the range wraps past the buffer's end (the
// second starts at offset 0). With second null only one region is accepted, and a range that
// wraps is refused.
SndResult snd_lock(SndBuffer* buffer, uint32_t offset, uint32_t bytes, void** first, uint32_t* first_bytes,
                   void** second, uint32_t* second_bytes);
SndResult snd_unlock(SndBuffer* buffer, void* first, uint32_t first_bytes, void* second, uint32_t second_bytes);
SndResult snd_play(SndBuffer* buffer, uint32_t flags);
SndResult snd_get_position(SndBuffer* buffer, uint32_t* play, uint32_t* write);
SndResult snd_restore(SndBuffer* buffer);
void snd_release_buffer(SndBuffer* buffer);
