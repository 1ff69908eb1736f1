// snd_virtual.cpp -- the virtual sound device: the looping buffers (snd_loop.cpp) played by the
// virtual clock's action, one period at a time, into a sink
#include "platform/linux/snd_virtual.h"

#include "platform/common/snd_loop.h"
#include "platform/common/sync_virtual.h"

namespace {

constexpr uint64_t NS_PER_SECOND = 1000000000;
// Shorter than the host device's period: virtual time has no wake-ups to save, and renders keep
// the output they have always had.
constexpr uint32_t VIRTUAL_FRAMES = 512;

struct VirtualOutput {
    SndLoopDevice* device;
    uint64_t start_ns;  // when the device was created
    uint64_t periods;   // periods played so far
    int holds;          // a writer is inside the buffers: periods wait for its release
    bool deferred;      // a period came due while held
    SndSink sink;
    void* sink_context;
};

VirtualOutput output;

// Period k starts at the first nanosecond at or after k periods of frames at the device's rate,
// counted from the creation, so that rounding never adds up.
uint64_t period_time(uint64_t k)
{
    return output.start_ns + (k * VIRTUAL_FRAMES * NS_PER_SECOND + SND_DEVICE_RATE - 1) / SND_DEVICE_RATE;
}

void play_due(uint64_t now_ns)
{
    int16_t frames[VIRTUAL_FRAMES * 2];
    while (period_time(output.periods) <= now_ns) {
        snd_loop_play_period(output.device, frames, VIRTUAL_FRAMES);
        if (output.sink)
            output.sink(frames, VIRTUAL_FRAMES, output.sink_context);
        output.periods++;
    }
}

uint64_t clock_action(void*, uint64_t now_ns)
{
    if (output.holds > 0) {
        output.deferred = true;
        return VIRTUAL_FOREVER;  // release() plays what came due and sets the next time
    }
    play_due(now_ns);
    return period_time(output.periods);
}

// Writers run only in their turn and the clock's action only while no thread runs, so holding
// needs no lock: it only keeps the action from reading a region half written.
void virtual_hold(SndLoopDevice*)
{
    output.holds++;
}

void virtual_release(SndLoopDevice*)
{
    if (--output.holds > 0 || !output.deferred)
        return;
    output.deferred = false;
    play_due(virtual_now_ns());
    virtual_set_action(clock_action, nullptr, period_time(output.periods));
}

const SndLoopHost virtual_host = {virtual_hold, virtual_release, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

SndResult virtual_enumerate(SndEnumCallback callback, void* context)
{
    callback(0, "Virtual output device", "virtual", context);
    return SND_OK;
}

SndResult virtual_create(int device_id, SndDevice** out)
{
    *out = nullptr;
    if (device_id != 0 || !virtual_here())
        return SNDERR_NODRIVER;
    if (output.device)
        return SNDERR_ALLOCATED;
    output.device = snd_loop_device_new(&virtual_host, 0, VIRTUAL_FRAMES);
    output.start_ns = virtual_now_ns();
    output.periods = 0;
    output.holds = 0;
    output.deferred = false;
    virtual_set_action(clock_action, nullptr, output.start_ns);
    *out = output.device;
    return SND_OK;
}

void virtual_release_device(SndDevice* device)
{
    virtual_set_action(nullptr, nullptr, 0);
    snd_loop_device_delete(snd_loop_device(device));
    output.device = nullptr;
}

}  // namespace

void snd_virtual_set_sink(SndSink sink, void* context)
{
    output.sink = sink;
    output.sink_context = context;
}

const SndBackend snd_virtual_backend = snd_loop_backend(virtual_enumerate, virtual_create, virtual_release_device);
