// snd_sdl.cpp -- the sound device on SDL2's audio output: the looping buffers (snd_loop.cpp)
// played by SDL's audio callback, which takes a period of frames at a time
#include "platform/snd_host.h"

#include <SDL.h>

#include "platform/snd_loop.h"

namespace {

void sdl_hold(SndDevice* device)
{
    SDL_LockAudioDevice(device->host_id);
}

void sdl_release(SndDevice* device)
{
    SDL_UnlockAudioDevice(device->host_id);
}

const SndLoopHost sdl_host = {sdl_hold, sdl_release};

// SDL calls this with the device locked.
void SDLCALL audio_callback(void* user, Uint8* stream, int len)
{
    snd_loop_play_period(static_cast<SndDevice*>(user), reinterpret_cast<int16_t*>(stream),
                         static_cast<uint32_t>(len) / 4);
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
    SndDevice* device = snd_loop_device_new(&sdl_host, 0, SND_DEVICE_FRAMES);
    SDL_AudioSpec want = {};
    want.freq = SND_DEVICE_RATE;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = SND_DEVICE_FRAMES;
    want.callback = audio_callback;
    want.userdata = device;
    SDL_AudioSpec have = {};
    // No changes allowed: SDL converts our 22050 Hz 16-bit stereo to what the hardware wants.
    device->host_id = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
    if (device->host_id == 0) {
        snd_loop_device_delete(device);
        audio_stop();
        return SNDERR_NODRIVER;
    }
    device->device_frames = have.samples;
    SDL_PauseAudioDevice(device->host_id, 0);
    *out = device;
    return SND_OK;
}

void sdl_release_device(SndDevice* device)
{
    SDL_CloseAudioDevice(device->host_id);  // returns after the callback's last run
    snd_loop_device_delete(device);
    audio_stop();
}

}  // namespace

const SndBackend snd_host_backend = {
    sdl_enumerate,
    sdl_create,
    snd_loop_set_cooperative_level,
    snd_loop_get_caps,
    snd_loop_create_buffer,
    sdl_release_device,
    snd_loop_set_format,
    snd_loop_get_buffer_caps,
    snd_loop_set_volume,
    snd_loop_lock,
    snd_loop_unlock,
    snd_loop_play,
    snd_loop_get_position,
    snd_loop_restore,
    snd_loop_release_buffer,
};
