// snd_host.h -- the host's sound backend: libpulse or SDL2's audio output on Linux (snd_choose),
// DirectSound on Windows
#pragma once

#include "platform/snd.h"

extern const SndBackend snd_host_backend;
