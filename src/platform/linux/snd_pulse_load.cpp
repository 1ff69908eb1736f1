// snd_pulse_load.cpp -- libpulse loaded when the sound device is first opened, not when a program
// starts: the launcher's dialog plays nothing, and libpulse with the libraries it pulls in (D-Bus,
// the codecs of libsndfile) costs the launcher's start a sixth of its time.
//
// Each libpulse call of snd_pulse.cpp lands here and goes on to the same function of the library,
// found by name in it. Without the library, the main loop cannot be made, and the sound device
// goes on to its other back end as it does when no server answers.
#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include "platform/linux/lazy_library.h"

namespace {

constexpr const char* PULSE_LIBRARY = "libpulse.so.0";

void* pulse_library()
{
    static void* library = lazy_library_open(PULSE_LIBRARY);
    return library;
}

}  // namespace

#define PULSE_REAL(name) LAZY_REAL(pulse_library, name)

extern "C" {

pa_mainloop* pa_mainloop_new(void)
{
    PULSE_REAL(pa_mainloop_new);
    return real ? real() : nullptr;
}

void pa_mainloop_free(pa_mainloop* m)
{
    PULSE_REAL(pa_mainloop_free);
    if (real)
        real(m);
}

pa_mainloop_api* pa_mainloop_get_api(pa_mainloop* m)
{
    PULSE_REAL(pa_mainloop_get_api);
    return real ? real(m) : nullptr;
}

int pa_mainloop_prepare(pa_mainloop* m, int timeout)
{
    PULSE_REAL(pa_mainloop_prepare);
    return real ? real(m, timeout) : -1;
}

int pa_mainloop_poll(pa_mainloop* m)
{
    PULSE_REAL(pa_mainloop_poll);
    return real ? real(m) : -1;
}

int pa_mainloop_dispatch(pa_mainloop* m)
{
    PULSE_REAL(pa_mainloop_dispatch);
    return real ? real(m) : -1;
}

int pa_mainloop_iterate(pa_mainloop* m, int block, int* retval)
{
    PULSE_REAL(pa_mainloop_iterate);
    return real ? real(m, block, retval) : -1;
}

pa_context* pa_context_new(pa_mainloop_api* mainloop, const char* name)
{
    PULSE_REAL(pa_context_new);
    return real ? real(mainloop, name) : nullptr;
}

void pa_context_unref(pa_context* c)
{
    PULSE_REAL(pa_context_unref);
    if (real)
        real(c);
}

int pa_context_connect(pa_context* c, const char* server, pa_context_flags_t flags, const pa_spawn_api* api)
{
    PULSE_REAL(pa_context_connect);
    return real ? real(c, server, flags, api) : -1;
}

void pa_context_disconnect(pa_context* c)
{
    PULSE_REAL(pa_context_disconnect);
    if (real)
        real(c);
}

pa_context_state_t pa_context_get_state(const pa_context* c)
{
    PULSE_REAL(pa_context_get_state);
    return real ? real(c) : PA_CONTEXT_FAILED;
}

pa_stream* pa_stream_new(pa_context* c, const char* name, const pa_sample_spec* ss, const pa_channel_map* map)
{
    PULSE_REAL(pa_stream_new);
    return real ? real(c, name, ss, map) : nullptr;
}

void pa_stream_unref(pa_stream* s)
{
    PULSE_REAL(pa_stream_unref);
    if (real)
        real(s);
}

int pa_stream_connect_playback(pa_stream* s, const char* dev, const pa_buffer_attr* attr, pa_stream_flags_t flags,
                               const pa_cvolume* volume, pa_stream* sync_stream)
{
    PULSE_REAL(pa_stream_connect_playback);
    return real ? real(s, dev, attr, flags, volume, sync_stream) : -1;
}

int pa_stream_disconnect(pa_stream* s)
{
    PULSE_REAL(pa_stream_disconnect);
    return real ? real(s) : -1;
}

pa_stream_state_t pa_stream_get_state(const pa_stream* p)
{
    PULSE_REAL(pa_stream_get_state);
    return real ? real(p) : PA_STREAM_FAILED;
}

int pa_stream_write(pa_stream* p, const void* data, size_t nbytes, pa_free_cb_t free_cb, int64_t offset,
                    pa_seek_mode_t seek)
{
    PULSE_REAL(pa_stream_write);
    return real ? real(p, data, nbytes, free_cb, offset, seek) : -1;
}

pa_operation* pa_stream_cork(pa_stream* s, int b, pa_stream_success_cb_t cb, void* userdata)
{
    PULSE_REAL(pa_stream_cork);
    return real ? real(s, b, cb, userdata) : nullptr;
}

const pa_timing_info* pa_stream_get_timing_info(pa_stream* s)
{
    PULSE_REAL(pa_stream_get_timing_info);
    return real ? real(s) : nullptr;
}

void pa_operation_unref(pa_operation* o)
{
    PULSE_REAL(pa_operation_unref);
    if (real)
        real(o);
}

size_t pa_usec_to_bytes(pa_usec_t t, const pa_sample_spec* spec)
{
    PULSE_REAL(pa_usec_to_bytes);
    return real ? real(t, spec) : 0;
}

pa_usec_t pa_bytes_to_usec(uint64_t length, const pa_sample_spec* spec)
{
    PULSE_REAL(pa_bytes_to_usec);
    return real ? real(length, spec) : 0;
}

pa_usec_t pa_rtclock_now(void)
{
    PULSE_REAL(pa_rtclock_now);
    return real ? real() : 0;
}

struct timeval* pa_gettimeofday(struct timeval* tv)
{
    PULSE_REAL(pa_gettimeofday);
    return real ? real(tv) : nullptr;
}

pa_usec_t pa_timeval_diff(const struct timeval* a, const struct timeval* b)
{
    PULSE_REAL(pa_timeval_diff);
    return real ? real(a, b) : 0;
}

int pa_timeval_cmp(const struct timeval* a, const struct timeval* b)
{
    PULSE_REAL(pa_timeval_cmp);
    return real ? real(a, b) : 0;
}

}  // extern "C"
