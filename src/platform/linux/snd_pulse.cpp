// snd_pulse.cpp -- the sound device on a PulseAudio-protocol server (PulseAudio, or PipeWire
// through pipewire-pulse), over libpulse's asynchronous API. The looping buffer (snd_loop.cpp)
// maps to a playback stream whose server-side buffer holds what the mixer has written ahead:
// each region goes to the server as it is unlocked, and the play cursor comes from the stream's
// timing, carried forward from the server's latest report. No thread plays the buffer: libpulse's main loop is run by
// the calls themselves (the mixer's, once per pass), so the process wakes when the mixer does and no more. A loop of
// its own thread would wake once more for every write, as libpulse hands each packet to its loop to send. A server that
// goes away makes the buffers lost; Restore connects again.
#include <pulse/pulseaudio.h>

#include <cstring>

#include "platform/common/snd_loop.h"
#include "platform/linux/snd_backends.h"

namespace {

// A server that does not answer in this time counts as absent.
constexpr pa_usec_t CONNECT_WAIT_USEC = 1000 * PA_USEC_PER_MSEC;
// Events taken per call at most; a call never waits for one.
constexpr int PUMP_ROUNDS = 16;
constexpr uint32_t FRAME_BYTES = 4;
constexpr uint32_t BYTES_PER_MS = SND_DEVICE_RATE * FRAME_BYTES / 1000;
// What the server's sink takes ahead of the listener: well under the mixer's smallest lead (a
// chunk, 66 ms), so that the sink never wants more than has been written.
constexpr uint32_t SINK_BYTES = 20 * BYTES_PER_MS;
// The server asks for data after this much has played. Nothing waits for its requests (each
// pass writes what was mixed), so it asks seldom; the target length follows from the sink's
// share, as the server divides it (half to the sink, after twice this).
constexpr uint32_t REQUEST_BYTES = 200 * BYTES_PER_MS;
// After a start or an underrun the stream plays once this much is there: less than the mixer's
// first write.
constexpr uint32_t PREBUFFER_BYTES = 2 * SINK_BYTES;
constexpr uint32_t SCRATCH_SAMPLES = 4096;

const pa_sample_spec SPEC = {PA_SAMPLE_S16LE, SND_DEVICE_RATE, 2};

struct PulseDevice {
    pa_mainloop* loop;
    pa_context* context;
    pa_stream* stream;
    SndLoopBuffer* owner;  // the buffer the stream plays: the first one written
    uint64_t written;      // bytes sent to the stream since it was made
    uint64_t heard;        // of them, heard by the latest reckoning
    uint32_t next_offset;  // the owner's offset just after the last byte sent
    int16_t scratch[SCRATCH_SAMPLES];
};

PulseDevice* pulse_of(SndLoopDevice* device)
{
    return static_cast<PulseDevice*>(device->host_data);
}

// 1 ready, -1 failed or ended, 0 still connecting.
int context_state(pa_context* context)
{
    pa_context_state_t state = pa_context_get_state(context);
    return state == PA_CONTEXT_READY ? 1 : PA_CONTEXT_IS_GOOD(state) ? 0 : -1;
}

int stream_state(PulseDevice* p)
{
    int context = context_state(p->context);
    if (context <= 0 || !p->stream)
        return context < 0 || !p->stream ? -1 : 0;
    pa_stream_state_t state = pa_stream_get_state(p->stream);
    return state == PA_STREAM_READY ? 1 : PA_STREAM_IS_GOOD(state) ? 0 : -1;
}

// Takes what has arrived and sends what is queued, without waiting.
void pump(PulseDevice* p)
{
    for (int i = 0; i < PUMP_ROUNDS; i++) {
        if (pa_mainloop_iterate(p->loop, 0, nullptr) <= 0)
            break;
    }
}

// Runs the loop until state says ready (true) or failed (false), for CONNECT_WAIT_USEC at most.
bool settle(PulseDevice* p, int (*state)(PulseDevice*))
{
    pa_usec_t end = pa_rtclock_now() + CONNECT_WAIT_USEC;
    for (;;) {
        int now_state = state(p);
        if (now_state != 0)
            return now_state > 0;
        pa_usec_t now = pa_rtclock_now();
        if (now >= end)
            return false;
        if (pa_mainloop_prepare(p->loop, static_cast<int>(end - now)) < 0 || pa_mainloop_poll(p->loop) < 0 ||
            pa_mainloop_dispatch(p->loop) < 0)
            return false;
    }
}

int context_of(PulseDevice* p)
{
    return context_state(p->context);
}

void disconnect(PulseDevice* p)
{
    if (p->stream) {
        pa_stream_disconnect(p->stream);
        pa_stream_unref(p->stream);
        p->stream = nullptr;
    }
    if (p->context) {
        pa_context_disconnect(p->context);
        pa_context_unref(p->context);
        p->context = nullptr;
    }
    if (p->loop) {
        pa_mainloop_free(p->loop);
        p->loop = nullptr;
    }
    p->owner = nullptr;
    p->written = 0;
    p->heard = 0;
    p->next_offset = 0;
}

// Connects to the server the environment names (never starting one); false when none answers.
bool connect_context(PulseDevice* p)
{
    p->loop = pa_mainloop_new();
    if (!p->loop)
        return false;
    p->context = pa_context_new(pa_mainloop_get_api(p->loop), "Corvane");
    if (!p->context)
        return false;
    if (pa_context_connect(p->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;
    return settle(p, context_of);
}

// The stream starts corked: Play uncorks it once the first region is there.
bool connect_stream(PulseDevice* p)
{
    p->stream = pa_stream_new(p->context, "Music", &SPEC, nullptr);
    if (!p->stream)
        return false;
    pa_buffer_attr attr = {};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = 2 * SINK_BYTES + 2 * REQUEST_BYTES;
    attr.prebuf = PREBUFFER_BYTES;
    attr.minreq = REQUEST_BYTES;
    attr.fragsize = static_cast<uint32_t>(-1);
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_AUTO_TIMING_UPDATE |
                                                PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(p->stream, nullptr, &attr, flags, nullptr, nullptr) < 0)
        return false;
    return settle(p, stream_state);
}

bool pulse_connect(PulseDevice* p)
{
    if (connect_context(p) && connect_stream(p))
        return true;
    disconnect(p);
    return false;
}

void pulse_hold(SndLoopDevice*)
{
    // Only the calls run the loop: there is no player to keep out.
}

void pulse_release(SndLoopDevice*) {}

bool pulse_gone(SndLoopDevice* device)
{
    PulseDevice* p = pulse_of(device);
    if (!p->loop)
        return true;
    pump(p);
    return stream_state(p) != 1;
}

SndResult pulse_reopen(SndLoopDevice* device)
{
    PulseDevice* p = pulse_of(device);
    disconnect(p);
    return pulse_connect(p) ? SND_OK : SNDERR_BUFFERLOST;
}

// Sends a region at the buffer's volume. The stream plays one buffer: the first one written.
SndResult pulse_commit(SndLoopBuffer* buffer, const uint8_t* region, uint32_t bytes)
{
    PulseDevice* p = pulse_of(buffer->device);
    if (!p->owner)
        p->owner = buffer;
    if (buffer != p->owner)
        return SND_OK;
    if (stream_state(p) != 1)
        return SNDERR_BUFFERLOST;
    int32_t gain = snd_loop_gain(buffer);
    for (uint32_t done = 0; done < bytes;) {
        uint32_t n = bytes - done < SCRATCH_SAMPLES * 2 ? bytes - done : SCRATCH_SAMPLES * 2;
        const void* from = region + done;
        if (gain != 65536) {
            int16_t sample;
            for (uint32_t i = 0; i < n / 2; i++) {
                memcpy(&sample, region + done + i * 2, 2);
                p->scratch[i] = static_cast<int16_t>((sample * gain) >> 16);
            }
            from = p->scratch;
        }
        if (pa_stream_write(p->stream, from, n, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return SNDERR_BUFFERLOST;
        done += n;
    }
    p->written += bytes;
    p->next_offset = static_cast<uint32_t>(region - buffer->data + bytes) % buffer->bytes;
    pump(p);
    return SND_OK;
}

SndResult pulse_start(SndLoopBuffer* buffer)
{
    PulseDevice* p = pulse_of(buffer->device);
    if (p->owner && buffer != p->owner)
        return SND_OK;
    pa_operation* cork = pa_stream_cork(p->stream, 0, nullptr, nullptr);
    if (!cork)
        return SNDERR_BUFFERLOST;
    pa_operation_unref(cork);
    pump(p);
    return SND_OK;
}

// Bytes heard so far: the server's read index less what its sink still holds, when the server
// reported them, and the time since then while the stream plays. The report is the server's own
// moment, so the late reading of a reply (the loop runs only in these calls) does not bend it.
uint64_t heard_bytes(PulseDevice* p)
{
    const pa_timing_info* timing = p->stream ? pa_stream_get_timing_info(p->stream) : nullptr;
    if (!timing || timing->read_index_corrupt || timing->read_index < 0)
        return p->heard;
    int64_t usec = static_cast<int64_t>(pa_bytes_to_usec(static_cast<uint64_t>(timing->read_index), &SPEC)) -
                   static_cast<int64_t>(timing->sink_usec);
    if (timing->playing) {
        timeval now;
        pa_gettimeofday(&now);
        if (pa_timeval_cmp(&now, &timing->timestamp) > 0)
            usec += static_cast<int64_t>(pa_timeval_diff(&now, &timing->timestamp));
    }
    uint64_t bytes = usec > 0 ? pa_usec_to_bytes(static_cast<pa_usec_t>(usec), &SPEC) : 0;
    if (bytes > p->heard)
        p->heard = bytes < p->written ? bytes : p->written;
    return p->heard;
}

// What has been heard lies that many bytes behind the last byte sent.
uint32_t pulse_cursor(SndLoopBuffer* buffer)
{
    PulseDevice* p = pulse_of(buffer->device);
    if (buffer != p->owner)
        return buffer->play_cursor.load(std::memory_order_acquire);
    pump(p);
    uint64_t behind = p->written - heard_bytes(p);
    if (behind >= buffer->bytes)
        behind = buffer->bytes - FRAME_BYTES;
    uint32_t cursor = (p->next_offset + buffer->bytes - static_cast<uint32_t>(behind)) % buffer->bytes;
    buffer->play_cursor.store(cursor, std::memory_order_release);
    return cursor;
}

void pulse_release_device(SndDevice* handle)
{
    SndLoopDevice* device = snd_loop_device(handle);
    PulseDevice* p = pulse_of(device);
    disconnect(p);
    snd_loop_device_delete(device);
    delete p;
}

const SndLoopHost pulse_host = {pulse_hold,   pulse_release, pulse_gone,   pulse_reopen,
                                pulse_commit, pulse_start,   pulse_cursor, pulse_release_device};

SndResult pulse_enumerate(SndEnumCallback callback, void* context)
{
    callback(0, "Default output device", "pulse", context);
    return SND_OK;
}

SndResult pulse_create(int device_id, SndDevice** out)
{
    *out = nullptr;
    if (device_id != 0)
        return SNDERR_NODRIVER;
    PulseDevice* p = new PulseDevice();
    if (!pulse_connect(p)) {
        delete p;
        return SNDERR_NODRIVER;
    }
    SndLoopDevice* device = snd_loop_device_new(&pulse_host, 0, SINK_BYTES / FRAME_BYTES);
    device->host_data = p;
    *out = device;
    return SND_OK;
}

}  // namespace

bool snd_pulse_answers()
{
    PulseDevice* p = new PulseDevice();
    bool answers = connect_context(p);
    disconnect(p);
    delete p;
    return answers;
}

const SndBackend snd_pulse_backend = snd_loop_backend(pulse_enumerate, pulse_create, pulse_release_device);
