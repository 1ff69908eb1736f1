// snd_backends.h -- the Linux host's two sound backends, between which snd_choose.cpp chooses
#pragma once

#include "platform/snd.h"

extern const SndBackend snd_pulse_backend;  // a PulseAudio-protocol server, through libpulse
extern const SndBackend snd_sdl_backend;    // SDL2's audio output: ALSA and the rest

// True when a PulseAudio-protocol server answers within a bounded time.
bool snd_pulse_answers();
