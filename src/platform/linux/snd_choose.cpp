// snd_choose.cpp -- the Linux host's sound backend: libpulse when a PulseAudio-protocol server
// answers (PulseAudio itself, or PipeWire through pipewire-pulse), else SDL2. CORVANE_SOUND
// (pulse or sdl) chooses by hand; a user who names another of SDL's audio drivers than its
// PulseAudio one (SDL_AUDIODRIVER=disk, say, to capture the output) asks for SDL. The choice is
// made at each enumeration, so that a server that starts late is found when the device is looked
// for again.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/common/snd_host.h"
#include "platform/common/snd_loop.h"
#include "platform/linux/snd_backends.h"

namespace {

std::atomic<const SndBackend*> chosen{nullptr};  // by the latest enumeration

// SDL_AUDIODRIVER names a driver of SDL's other than the one for the server libpulse reaches.
bool other_sdl_driver()
{
    const char* driver = getenv("SDL_AUDIODRIVER");
    return driver && driver[0] && strcmp(driver, "pulseaudio") != 0;
}

const SndBackend* choose()
{
    const char* setting = getenv("CORVANE_SOUND");
    if (setting && strcmp(setting, "pulse") == 0)
        return &snd_pulse_backend;
    if (setting && strcmp(setting, "sdl") == 0)
        return &snd_sdl_backend;
    if (other_sdl_driver())
        return &snd_sdl_backend;
    return snd_pulse_answers() ? &snd_pulse_backend : &snd_sdl_backend;
}

SndResult choose_enumerate(SndEnumCallback callback, void* context)
{
    const SndBackend* backend = choose();
    chosen.store(backend);
    return backend->enumerate(callback, context);
}

SndResult choose_create(int device_id, SndDevice** device)
{
    const SndBackend* backend = chosen.load();
    if (!backend) {
        backend = choose();
        chosen.store(backend);
    }
    return backend->create(device_id, device);
}

// Both backends keep their devices as looping buffers, and each host releases its own.
void choose_release_device(SndDevice* device)
{
    if (device)
        snd_loop_device(device)->host->close(device);
}

}  // namespace

const SndBackend snd_host_backend = snd_loop_backend(choose_enumerate, choose_create, choose_release_device);
