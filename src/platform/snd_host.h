// snd_host.h -- the host's sound backend: SDL2's audio output on Linux, DirectSound on Windows
#pragma once

#include "platform/snd.h"

extern const SndBackend snd_host_backend;
