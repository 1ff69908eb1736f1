// snd_sdl.cpp -- the sound device on SDL2's audio output: looping memory buffers played by the
// audio callback, which advances each playing buffer's cursor
#include "platform/snd_sdl.h"

#include <SDL.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int DEVICE_RATE = 22050;
// Small device buffers keep the play cursor moving in steps shorter than the mixer's chunk.
constexpr Uint16 DEVICE_FRAMES = 512;
constexpr int MAX_BUFFERS = 16;
constexpr uint32_t BUFFER_PLAYING = 0x1;
constexpr uint32_t BUFFER_LOOPING = 0x2;
constexpr uint32_t MAX_BUFFER_BYTES = 1u << 24;

}  // namespace

struct SndDevice {
    SDL_AudioDeviceID id;
    uint32_t device_frames;
    std::atomic<int32_t> volume;  // the primary buffer's volume: applies to everything played
    SndBuffer* buffers[MAX_BUFFERS];  // secondary buffers; changed with the device locked
    int buffer_count;
};

struct SndBuffer {
    SndDevice* device;
    bool primary;
    uint8_t* data;
    uint32_t bytes;
    bool locked;
    std::atomic<uint32_t> play_cursor;
    std::atomic<uint32_t> play_flags;
    std::atomic<int32_t> volume;
};

namespace {

// Linear gain in 1/65536 for an attenuation in hundredths of a decibel; the floor is silence.
int32_t gain_for(int32_t volume)
{
    if (volume <= SND_VOLUME_MIN)
        return 0;
    if (volume >= SND_VOLUME_MAX)
        return 65536;
    return static_cast<int32_t>(std::lround(std::pow(10.0, volume / 2000.0) * 65536.0));
}

int32_t clamp16(int32_t v)
{
    return v < -32768 ? -32768 : v > 32767 ? 32767 : v;
}

// Adds one playing buffer into the device's output from its cursor, looping or stopping at its end.
void play_buffer(SndBuffer* b, int16_t* out, uint32_t frames, int32_t master_volume)
{
    uint32_t flags = b->play_flags.load(std::memory_order_acquire);
    if (!(flags & BUFFER_PLAYING))
        return;
    int32_t volume = master_volume + b->volume.load(std::memory_order_relaxed);
    int32_t gain = gain_for(volume < SND_VOLUME_MIN ? SND_VOLUME_MIN : volume);
    uint32_t cursor = b->play_cursor.load(std::memory_order_relaxed);
    for (uint32_t f = 0; f < frames; f++) {
        int16_t sample[2];
        memcpy(sample, b->data + cursor, 4);
        for (int c = 0; c < 2; c++) {
            int32_t s = gain == 65536 ? sample[c] : (sample[c] * gain) >> 16;
            out[f * 2 + c] = static_cast<int16_t>(clamp16(out[f * 2 + c] + s));
        }
        cursor += 4;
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

// SDL calls this with the device locked: buffer memory and the buffer list are stable here.
void SDLCALL audio_callback(void* user, Uint8* stream, int len)
{
    SndDevice* device = static_cast<SndDevice*>(user);
    memset(stream, 0, static_cast<size_t>(len));
    uint32_t frames = static_cast<uint32_t>(len) / 4;
    int32_t master = device->volume.load(std::memory_order_relaxed);
    for (int i = 0; i < device->buffer_count; i++)
        play_buffer(device->buffers[i], reinterpret_cast<int16_t*>(stream), frames, master);
}

// Each device and each enumeration holds the audio subsystem; the last one out shuts SDL down
// completely, so that nothing of it outlives its use.
void audio_stop()
{
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (SDL_WasInit(0) == 0)
        SDL_Quit();
}

bool audio_start()
{
    // The programs end on SIGTERM and SIGINT as any program does.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

SndResult sdl_enumerate(SndEnumCallback callback, void* context)
{
    if (!audio_start())
        return SND_OK;  // no audio driver: no devices
    const char* driver = SDL_GetCurrentAudioDriver();
    if (!driver)
        driver = "";
    if (callback(0, "Default output device", driver, context)) {
        int count = SDL_GetNumAudioDevices(0);
        for (int i = 0; i < count; i++) {
            const char* name = SDL_GetAudioDeviceName(i, 0);
            if (name && !callback(i + 1, name, driver, context))
                break;
        }
    }
    audio_stop();
    return SND_OK;
}

SndResult sdl_create(int device_id, SndDevice** out)
{
    *out = nullptr;
    if (!audio_start())
        return SNDERR_NODRIVER;
    const char* name = nullptr;
    if (device_id > 0) {
        name = SDL_GetAudioDeviceName(device_id - 1, 0);
        if (!name) {
            audio_stop();
            return SNDERR_NODRIVER;
        }
    }
    SndDevice* device = new SndDevice();
    SDL_AudioSpec want = {};
    want.freq = DEVICE_RATE;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = DEVICE_FRAMES;
    want.callback = audio_callback;
    want.userdata = device;
    SDL_AudioSpec have = {};
    // No changes allowed: SDL converts our 22050 Hz 16-bit stereo to what the hardware wants.
    device->id = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
    if (device->id == 0) {
        delete device;
        audio_stop();
        return SNDERR_NODRIVER;
    }
    device->device_frames = have.samples;
    SDL_PauseAudioDevice(device->id, 0);
    *out = device;
    return SND_OK;
}

SndResult sdl_set_cooperative_level(SndDevice* /*device*/, void* /*window*/, uint32_t level)
{
    // No host lets a program write the mixing hardware's own buffer.
    if (level == SND_LEVEL_WRITEPRIMARY)
        return SNDERR_PRIOLEVELNEEDED;
    return level >= 1 && level <= SND_LEVEL_EXCLUSIVE ? SND_OK : SNDERR_INVALIDPARAM;
}

SndResult sdl_get_caps(SndDevice* /*device*/, SndCaps* caps)
{
    caps->flags = SND_CAPS_PRIMARYMONO | SND_CAPS_PRIMARYSTEREO | SND_CAPS_PRIMARY8BIT |
                  SND_CAPS_PRIMARY16BIT;
    return SND_OK;
}

bool output_format(const SndFormat* f)
{
    return f && f->format_tag == SND_FORMAT_PCM && f->channels == 2 &&
           f->frames_per_second == DEVICE_RATE && f->bits_per_sample == 16 && f->block_align == 4;
}

SndResult sdl_create_buffer(SndDevice* device, const SndBufferDesc* desc, SndBuffer** out)
{
    *out = nullptr;
    bool primary = (desc->flags & SND_BUFFER_PRIMARY) != 0;
    uint8_t* data = nullptr;
    if (!primary) {
        if (!output_format(desc->format))
            return SNDERR_BADFORMAT;
        if (desc->bytes < 4 || desc->bytes % 4 != 0 || desc->bytes > MAX_BUFFER_BYTES)
            return SNDERR_INVALIDPARAM;
        data = static_cast<uint8_t*>(calloc(desc->bytes, 1));
        if (!data)
            return SNDERR_OUTOFMEMORY;
    }
    SndBuffer* buffer = new SndBuffer();
    buffer->device = device;
    buffer->primary = primary;
    buffer->data = data;
    buffer->bytes = primary ? 0 : desc->bytes;
    if (!primary) {
        SDL_LockAudioDevice(device->id);
        bool room = device->buffer_count < MAX_BUFFERS;
        if (room)
            device->buffers[device->buffer_count++] = buffer;
        SDL_UnlockAudioDevice(device->id);
        if (!room) {
            free(data);
            delete buffer;
            return SNDERR_OUTOFMEMORY;
        }
    }
    *out = buffer;
    return SND_OK;
}

void sdl_release_device(SndDevice* device)
{
    SDL_CloseAudioDevice(device->id);  // returns after the callback's last run
    for (int i = 0; i < device->buffer_count; i++)
        device->buffers[i]->device = nullptr;
    delete device;
    audio_stop();
}

SndResult sdl_set_format(SndBuffer* buffer, const SndFormat* format)
{
    if (!buffer->primary)
        return SNDERR_INVALIDCALL;
    return format && format->format_tag == SND_FORMAT_PCM ? SND_OK : SNDERR_BADFORMAT;
}

SndResult sdl_get_buffer_caps(SndBuffer* buffer, SndBufferCaps* caps)
{
    caps->flags = SND_BUFFER_CTRLVOLUME | (buffer->primary ? SND_BUFFER_PRIMARY : 0);
    caps->bytes = buffer->bytes;
    return SND_OK;
}

SndResult sdl_set_volume(SndBuffer* buffer, int32_t volume)
{
    if (volume < SND_VOLUME_MIN || volume > SND_VOLUME_MAX)
        return SNDERR_INVALIDPARAM;
    if (buffer->primary) {
        if (buffer->device)
            buffer->device->volume.store(volume);
    } else {
        buffer->volume.store(volume);
    }
    return SND_OK;
}

// The device stays locked from Lock to Unlock, so the callback never reads a region half written.
SndResult sdl_lock(SndBuffer* buffer, uint32_t offset, uint32_t bytes, void** first,
                   uint32_t* first_bytes, void** second, uint32_t* second_bytes)
{
    if (buffer->primary)
        return SNDERR_PRIOLEVELNEEDED;
    if (!buffer->device)
        return SNDERR_BUFFERLOST;
    if (buffer->locked)
        return SNDERR_INVALIDCALL;
    if (bytes == 0 || offset >= buffer->bytes || bytes > buffer->bytes)
        return SNDERR_INVALIDPARAM;
    uint32_t to_end = buffer->bytes - offset;
    if (bytes > to_end && !second)
        return SNDERR_INVALIDPARAM;
    SDL_LockAudioDevice(buffer->device->id);
    buffer->locked = true;
    *first = buffer->data + offset;
    *first_bytes = bytes < to_end ? bytes : to_end;
    if (second) {
        *second = bytes > to_end ? buffer->data : nullptr;
        *second_bytes = bytes > to_end ? bytes - to_end : 0;
    }
    return SND_OK;
}

SndResult sdl_unlock(SndBuffer* buffer, void* /*first*/, uint32_t /*first_bytes*/, void* /*second*/,
                     uint32_t /*second_bytes*/)
{
    if (buffer->primary || !buffer->locked)
        return SNDERR_INVALIDCALL;
    buffer->locked = false;
    if (buffer->device)
        SDL_UnlockAudioDevice(buffer->device->id);
    return SND_OK;
}

SndResult sdl_play(SndBuffer* buffer, uint32_t flags)
{
    if (buffer->primary)
        return SND_OK;  // the device always runs
    if (!buffer->device)
        return SNDERR_BUFFERLOST;
    buffer->play_flags.store(BUFFER_PLAYING | ((flags & SND_PLAY_LOOPING) ? BUFFER_LOOPING : 0),
                             std::memory_order_release);
    return SND_OK;
}

SndResult sdl_get_position(SndBuffer* buffer, uint32_t* play, uint32_t* write)
{
    if (buffer->primary || !buffer->device)
        return SNDERR_INVALIDCALL;
    uint32_t cursor = buffer->play_cursor.load(std::memory_order_acquire);
    *play = cursor;
    // What the device has already taken lies ahead of the play cursor.
    if (write)
        *write = (cursor + buffer->device->device_frames * 4) % buffer->bytes;
    return SND_OK;
}

SndResult sdl_restore(SndBuffer* buffer)
{
    return buffer->device || buffer->primary ? SND_OK : SNDERR_BUFFERLOST;
}

void sdl_release_buffer(SndBuffer* buffer)
{
    if (!buffer)
        return;
    SndDevice* device = buffer->device;
    if (device && !buffer->primary) {
        if (buffer->locked)
            SDL_UnlockAudioDevice(device->id);
        SDL_LockAudioDevice(device->id);
        for (int i = 0; i < device->buffer_count; i++) {
            if (device->buffers[i] == buffer) {
                device->buffers[i] = device->buffers[--device->buffer_count];
                break;
            }
        }
        SDL_UnlockAudioDevice(device->id);
    }
    free(buffer->data);
    delete buffer;
}

}  // namespace

const SndBackend snd_sdl_backend = {
    sdl_enumerate,       sdl_create,     sdl_set_cooperative_level, sdl_get_caps,
    sdl_create_buffer,   sdl_release_device, sdl_set_format,       sdl_get_buffer_caps,
    sdl_set_volume,      sdl_lock,       sdl_unlock,                sdl_play,
    sdl_get_position,    sdl_restore,    sdl_release_buffer,
};
