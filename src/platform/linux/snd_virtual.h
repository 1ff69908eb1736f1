// snd_virtual.h -- the virtual sound device: looping buffers played at the device's rate by the
// virtual clock, every played frame handed to a sink
#pragma once

#include <cstdint>

#include "platform/snd.h"

// Receives each period the device plays: count stereo frames, 16-bit, 22050 per second.
typedef void (*SndSink)(const int16_t* frames, uint32_t count, void* context);

// Works in virtual time only (sync_virtual_begin); one device at a time. It takes a period of
// frames from its buffers at each multiple of the period's length after its creation, as the
// host's device does in real time.
extern const SndBackend snd_virtual_backend;

// Where the played periods go from now on (null: nowhere).
void snd_virtual_set_sink(SndSink sink, void* context);
