// snd_sdl.cpp -- the sound device on SDL2's audio output: the looping buffers (snd_loop.cpp)
// played by SDL's audio callback, which takes a period of frames at a time. A device that SDL
// stops for good (its sound server gone, the hardware unplugged) is lost; Restore opens it again,
// with SDL's audio started afresh, so that a server that came back or came late is found.
#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/common/snd_loop.h"
#include "platform/linux/host_env.h"
#include "platform/linux/snd_backends.h"

namespace {

// SDL's own name of a chosen output device, kept for opening it again; empty for the default.
constexpr size_t DEVICE_NAME_BYTES = 256;
constexpr size_t DRIVER_NAME_BYTES = 64;
struct SdlDevice {
    char name[DEVICE_NAME_BYTES];
    char driver[DRIVER_NAME_BYTES];  // the audio driver it was opened with
    bool audio_held;                 // this device holds SDL's audio subsystem
};

void sdl_hold(SndLoopDevice* device)
{
    if (device->host_id)
        SDL_LockAudioDevice(device->host_id);
}

void sdl_release(SndLoopDevice* device)
{
    if (device->host_id)
        SDL_UnlockAudioDevice(device->host_id);
}

// True when an SDL_AUDIODEVICEREMOVED event names the output device; takes every such event, as
// nothing else in the process opens SDL audio devices.
bool removed_event_for(SDL_AudioDeviceID id)
{
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        return false;
    bool named = false;
    SDL_Event events[8];
    int count;
    while ((count = SDL_PeepEvents(events, 8, SDL_GETEVENT, SDL_AUDIODEVICEREMOVED, SDL_AUDIODEVICEREMOVED)) > 0) {
        for (int i = 0; i < count; i++)
            named = named || (events[i].adevice.which == id && !events[i].adevice.iscapture);
    }
    return named;
}

bool sdl_gone(SndLoopDevice* device)
{
    return device->host_id == 0 || SDL_GetAudioDeviceStatus(device->host_id) == SDL_AUDIO_STOPPED ||
           removed_event_for(device->host_id);
}

SndResult sdl_reopen(SndLoopDevice* device);
void sdl_release_device(SndDevice* handle);

const SndLoopHost sdl_host = {sdl_hold, sdl_release, sdl_gone, sdl_reopen,
                              nullptr,  nullptr,     nullptr,  sdl_release_device};

// SDL calls this with the device locked. Once SDL has given the device up it keeps calling with a
// scratch buffer: the buffers are then lost and their cursors stay where the music stopped.
void SDLCALL audio_callback(void* user, Uint8* stream, int len)
{
    SndLoopDevice* device = static_cast<SndLoopDevice*>(user);
    if (SDL_GetAudioDeviceStatus(device->host_id) == SDL_AUDIO_STOPPED)
        device->lost.store(true, std::memory_order_release);
    snd_loop_play_period(device, reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(len) / 4);
}

// Each device and each enumeration holds the audio subsystem; the last one out shuts SDL down
// completely, so that nothing of it outlives its use and the next start chooses its driver anew.
void audio_stop()
{
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (SDL_WasInit(0) == 0)
        SDL_Quit();
}

// SDL connects to the session bus each time its audio starts, and a bus daemon that does not
// answer holds that start, and the music, without bound. Nothing of ours needs SDL's bus (the
// player's own is platform/bus), and SDL gives it up for the process's life once a connection
// has failed: one start with an address that fails at once turns it off. It is made when SDL is
// first loaded, before any of its audio starts (the environment is changed and put back around
// it, under the environment's lock).
bool sdl_without_session_bus()
{
    std::lock_guard<std::mutex> hold(host_env_lock);  // the player's own bus may be opening
    const char* address = getenv("DBUS_SESSION_BUS_ADDRESS");
    std::string kept = address ? address : "";
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_Init(0);
    SDL_Quit();
    if (address)
        setenv("DBUS_SESSION_BUS_ADDRESS", kept.c_str(), 1);
    else
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    return true;
}

bool audio_start()
{
    static const bool bus_off = sdl_without_session_bus();
    (void)bus_off;
    // The programs end on SIGTERM and SIGINT as any program does.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

// Opens the device by its name (the default one when empty) and starts it; false when SDL
// refuses. No changes allowed: SDL converts our 22050 Hz 16-bit stereo to what the hardware
// wants.
bool open_device(SndLoopDevice* device, const char* name)
{
    SDL_AudioSpec want = {};
    want.freq = SND_DEVICE_RATE;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = SND_DEVICE_FRAMES;
    want.callback = audio_callback;
    want.userdata = device;
    SDL_AudioSpec have = {};
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(name[0] ? name : nullptr, 0, &want, &have, 0);
    if (id == 0)
        return false;
    device->host_id = id;
    device->device_frames = have.samples;
    const char* driver = SDL_GetCurrentAudioDriver();
    SdlDevice* sdl = static_cast<SdlDevice*>(device->host_data);
    if (driver && strlen(driver) < DRIVER_NAME_BYTES)
        strcpy(sdl->driver, driver);
    SDL_PauseAudioDevice(id, 0);
    return true;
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
    SdlDevice* sdl = new SdlDevice();
    sdl->audio_held = true;
    if (device_id > 0) {
        const char* name = SDL_GetAudioDeviceName(device_id - 1, 0);
        if (!name || strlen(name) >= DEVICE_NAME_BYTES) {
            delete sdl;
            audio_stop();
            return SNDERR_NODRIVER;
        }
        strcpy(sdl->name, name);
    }
    SndLoopDevice* device = snd_loop_device_new(&sdl_host, 0, SND_DEVICE_FRAMES);
    device->host_data = sdl;
    if (!open_device(device, sdl->name)) {
        snd_loop_device_delete(device);
        delete sdl;
        audio_stop();
        return SNDERR_NODRIVER;
    }
    *out = device;
    return SND_OK;
}

// Closes SDL's side of the device and lets go of the audio subsystem.
void close_device(SndLoopDevice* device)
{
    SdlDevice* sdl = static_cast<SdlDevice*>(device->host_data);
    if (device->host_id) {
        SDL_CloseAudioDevice(device->host_id);  // returns after the callback's last run
        device->host_id = 0;
    }
    if (sdl->audio_held) {
        audio_stop();
        sdl->audio_held = false;
    }
}

// The same device at the same format and period. SDL's audio starts afresh when nothing else
// holds it, so that its driver connects to the server that is there now. The driver is the one
// the device had (unless the user names one): while the server is away, the others would each
// be tried, and one that opens something else would take the music away from the desktop's.
SndResult sdl_reopen(SndLoopDevice* device)
{
    SdlDevice* sdl = static_cast<SdlDevice*>(device->host_data);
    close_device(device);
    if (sdl->driver[0])
        SDL_SetHint(SDL_HINT_AUDIODRIVER, sdl->driver);
    bool started = audio_start();
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    if (!started)
        return SNDERR_BUFFERLOST;
    sdl->audio_held = true;
    if (!open_device(device, sdl->name)) {
        close_device(device);
        return SNDERR_BUFFERLOST;
    }
    return SND_OK;
}

void sdl_release_device(SndDevice* handle)
{
    SndLoopDevice* device = snd_loop_device(handle);
    SdlDevice* sdl = static_cast<SdlDevice*>(device->host_data);
    close_device(device);
    snd_loop_device_delete(device);
    delete sdl;
}

}  // namespace

const SndBackend snd_sdl_backend = snd_loop_backend(sdl_enumerate, sdl_create, sdl_release_device);
