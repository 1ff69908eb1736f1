// snd_sdl.h -- the host's sound backend: SDL2's audio output
#pragma once

#include "platform/snd.h"

extern const SndBackend snd_sdl_backend;
