// snd_sdl_load.cpp -- SDL2 loaded when the sound device is first used, not when a program starts:
// the launcher's dialog and the installer never play a sound, and SDL with the libraries it pulls
// in (the sound servers' clients, the codecs, Wayland) costs a start-up a good part of its time.
//
// Each SDL call of snd_sdl.cpp lands here and goes on to the same function of the library, found
// by name in it. A library that cannot be loaded answers every call as SDL answers when it has no
// audio at all, so the programs carry on silently, as they do on a machine without sound.
#include <SDL.h>

#include "platform/linux/lazy_library.h"

namespace {

constexpr const char* SDL_LIBRARY = "libSDL2-2.0.so.0";
constexpr const char* ALSA_LIBRARY = "libasound.so.2";

// ALSA's printer of its failures, in place of the one that writes them on standard error.
void alsa_says_nothing(const char*, int, const char*, int, const char*, ...) {}

// With no sound server, SDL falls back on its ALSA driver, whose library prints a screenful of
// "ALSA lib ..." lines at every try; the mixer's one warning per outage already tells the user.
// Its printer is replaced before SDL loads it, and the library stays loaded, so that SDL's own
// loading finds this copy.
void quiet_alsa()
{
    void* alsa = lazy_library_open(ALSA_LIBRARY);
    if (!alsa)
        return;  // no ALSA on this machine: nothing of it to hear
    using Printer = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetPrinter = int (*)(Printer);
    auto set_printer = lazy_function<SetPrinter>(alsa, "snd_lib_error_set_handler");
    if (set_printer)
        set_printer(alsa_says_nothing);
}

void* load_sdl()
{
    quiet_alsa();
    return lazy_library_open(SDL_LIBRARY);
}

void* sdl_library()
{
    static void* library = load_sdl();
    return library;
}

}  // namespace

#define SDL_REAL(name) LAZY_REAL(sdl_library, name)

extern "C" {

int SDLCALL SDL_Init(Uint32 flags)
{
    SDL_REAL(SDL_Init);
    return real ? real(flags) : -1;
}

int SDLCALL SDL_InitSubSystem(Uint32 flags)
{
    SDL_REAL(SDL_InitSubSystem);
    return real ? real(flags) : -1;
}

void SDLCALL SDL_QuitSubSystem(Uint32 flags)
{
    SDL_REAL(SDL_QuitSubSystem);
    if (real)
        real(flags);
}

Uint32 SDLCALL SDL_WasInit(Uint32 flags)
{
    SDL_REAL(SDL_WasInit);
    return real ? real(flags) : 0;
}

void SDLCALL SDL_Quit(void)
{
    SDL_REAL(SDL_Quit);
    if (real)
        real();
}

SDL_bool SDLCALL SDL_SetHint(const char* name, const char* value)
{
    SDL_REAL(SDL_SetHint);
    return real ? real(name, value) : SDL_FALSE;
}

SDL_bool SDLCALL SDL_ResetHint(const char* name)
{
    SDL_REAL(SDL_ResetHint);
    return real ? real(name) : SDL_FALSE;
}

int SDLCALL SDL_PeepEvents(SDL_Event* events, int numevents, SDL_eventaction action, Uint32 minType, Uint32 maxType)
{
    SDL_REAL(SDL_PeepEvents);
    return real ? real(events, numevents, action, minType, maxType) : -1;
}

const char* SDLCALL SDL_GetCurrentAudioDriver(void)
{
    SDL_REAL(SDL_GetCurrentAudioDriver);
    return real ? real() : nullptr;
}

int SDLCALL SDL_GetNumAudioDevices(int iscapture)
{
    SDL_REAL(SDL_GetNumAudioDevices);
    return real ? real(iscapture) : -1;
}

const char* SDLCALL SDL_GetAudioDeviceName(int index, int iscapture)
{
    SDL_REAL(SDL_GetAudioDeviceName);
    return real ? real(index, iscapture) : nullptr;
}

SDL_AudioDeviceID SDLCALL SDL_OpenAudioDevice(const char* device, int iscapture, const SDL_AudioSpec* desired,
                                              SDL_AudioSpec* obtained, int allowed_changes)
{
    SDL_REAL(SDL_OpenAudioDevice);
    return real ? real(device, iscapture, desired, obtained, allowed_changes) : 0;
}

SDL_AudioStatus SDLCALL SDL_GetAudioDeviceStatus(SDL_AudioDeviceID dev)
{
    SDL_REAL(SDL_GetAudioDeviceStatus);
    return real ? real(dev) : SDL_AUDIO_STOPPED;
}

void SDLCALL SDL_PauseAudioDevice(SDL_AudioDeviceID dev, int pause_on)
{
    SDL_REAL(SDL_PauseAudioDevice);
    if (real)
        real(dev, pause_on);
}

void SDLCALL SDL_LockAudioDevice(SDL_AudioDeviceID dev)
{
    SDL_REAL(SDL_LockAudioDevice);
    if (real)
        real(dev);
}

void SDLCALL SDL_UnlockAudioDevice(SDL_AudioDeviceID dev)
{
    SDL_REAL(SDL_UnlockAudioDevice);
    if (real)
        real(dev);
}

void SDLCALL SDL_CloseAudioDevice(SDL_AudioDeviceID dev)
{
    SDL_REAL(SDL_CloseAudioDevice);
    if (real)
        real(dev);
}

}  // extern "C"
