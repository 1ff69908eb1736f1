// bench_track_change.cpp -- key to sound: the time from a track change as the Stream Player makes
// it (stop, jump to a cue, play) to the new track's first sound on the sound server, heard through
// an SDL capture of the server's monitor in the same process. The capture's own latency is counted
// in, so the figures are an upper bound. bench/track_change.sh runs it on a private PulseAudio
// server with music whose last segment is louder than all the others.
//
// Usage: bench_track_change FILE CUE THRESHOLD RUNS
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Streamer/streamer.h"
#include "dsp/dsp.h"
#include "platform/drive.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> threshold{0};
std::atomic<bool> armed{false};
std::atomic<int64_t> heard_ns{0};

// A sample beyond the threshold, once armed: the new track is heard.
void SDLCALL captured(void*, Uint8* stream, int len)  // NOLINT(readability-non-const-parameter): SDL callback
{
    if (!armed.load())
        return;
    const int16_t* samples = reinterpret_cast<const int16_t*>(stream);
    for (int i = 0; i < len / 2; i++) {
        if (std::abs(samples[i]) > threshold.load()) {
            heard_ns.store(
                std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
            armed.store(false);
            return;
        }
    }
}

// The monitor of the default output, as SDL lists capture devices with monitors included.
SDL_AudioDeviceID open_monitor()
{
    SDL_AudioSpec want = {};
    want.freq = 22050;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = 128;
    want.callback = captured;
    for (int i = 0; i < SDL_GetNumAudioDevices(1); i++) {
        const char* name = SDL_GetAudioDeviceName(i, 1);
        if (name && strstr(name, "Monitor")) {
            SDL_AudioDeviceID id = SDL_OpenAudioDevice(name, 1, &want, nullptr, 0);
            if (id)
                return id;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: bench_track_change FILE CUE THRESHOLD RUNS\n");
        return 2;
    }
    char full[4096], dos[4096];
    if (!realpath(argv[1], full) || !drive_from_host(full, dos, sizeof dos)) {
        fprintf(stderr, "bench_track_change: %s does not map to a DOS path\n", argv[1]);
        return 2;
    }
    const int cue = atoi(argv[2]);
    threshold.store(atoi(argv[3]));
    const int runs = atoi(argv[4]);

    SDL_SetHint(SDL_HINT_AUDIO_INCLUDE_MONITORS, "1");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        fprintf(stderr, "bench_track_change: no SDL audio\n");
        return 1;
    }
    SDL_AudioDeviceID monitor = open_monitor();
    if (!monitor) {
        fprintf(stderr, "bench_track_change: no monitor to capture\n");
        return 1;
    }
    SDL_PauseAudioDevice(monitor, 0);

    streamer_set_dsp_param(DSP_PARAM_SECONDARY, 1);
    streamer_init();
    if (streamer_open(dos) != 0) {
        fprintf(stderr, "bench_track_change: cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<double> ms;
    for (int run = 0; run < runs; run++) {
        streamer_stop();
        streamer_jump(0);
        streamer_play();
        // Into the music, at a varying point of the mixer's cycle.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000 + 37 * run));
        heard_ns.store(0);
        armed.store(true);
        Clock::time_point key = Clock::now();
        streamer_stop();
        streamer_jump(cue);
        streamer_play();
        // The first change after the file opens takes far longer (below): it has 3 s, the others 1 s.
        const int waits = run == 0 ? 600 : 200;
        for (int i = 0; i < waits && heard_ns.load() == 0; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        armed.store(false);
        if (heard_ns.load() == 0) {
            fprintf(stderr, "bench_track_change: run %d: the new track was not heard within %d s\n", run, waits / 200);
            return 1;
        }
        int64_t key_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(key.time_since_epoch()).count();
        ms.push_back((heard_ns.load() - key_ns) / 1e6);
    }
    streamer_stop();
    streamer_close();
    streamer_destroy();
    SDL_CloseAudioDevice(monitor);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // The first change after the file opens takes far longer, whatever the device period: shown
    // apart, so that it does not hide the figures of the others.
    printf("key to sound of the first track change: %.0f ms\n", ms.front());
    ms.erase(ms.begin());
    if (ms.empty())
        return 0;
    std::sort(ms.begin(), ms.end());
    printf("key to sound over the %d changes after it: min %.0f ms, median %.0f ms, 90th percentile %.0f ms, max %.0f "
           "ms\n",
           runs - 1, ms.front(), ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back());
    printf("each, by size:");
    for (double m : ms)
        printf(" %.0f", m);
    printf("\n");
    return 0;
}
