// bench_mix_cpu.cpp -- processor time of the mixer thread while it plays one stream slot on SDL's
// dummy driver, beside that of SDL's own audio thread in the same run
//
// Usage: bench_mix_cpu [seconds]   (default 10)
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "dsp/dsp_internal.h"

namespace {

std::string read_text(const std::string& path)
{
    std::string text;
    if (FILE* f = fopen(path.c_str(), "r")) {
        char buf[512];
        size_t n = fread(buf, 1, sizeof buf - 1, f);
        text.assign(buf, n);
        fclose(f);
    }
    return text;
}

// Nanoseconds that one thread of this process has run on a processor.
double thread_cpu_ns(const std::string& tid)
{
    double ns = 0;
    sscanf(read_text("/proc/self/task/" + tid + "/schedstat").c_str(), "%lf", &ns);
    return ns;
}

// The mixer thread is the one that is neither the main thread nor one of SDL's.
void find_threads(std::string& mixer, std::string& sdl_audio)
{
    DIR* dir = opendir("/proc/self/task");
    while (dirent* entry = dir ? readdir(dir) : nullptr) {
        std::string tid = entry->d_name;
        if (tid[0] == '.' || tid == std::to_string(getpid()))
            continue;
        std::string name = read_text("/proc/self/task/" + tid + "/comm");
        if (name.compare(0, 8, "SDLAudio") == 0)
            sdl_audio = tid;
        else if (name.compare(0, 3, "SDL") != 0)
            mixer = tid;
    }
    if (dir)
        closedir(dir);
}

}  // namespace

int main(int argc, char** argv)
{
    int seconds = argc > 1 ? atoi(argv[1]) : 10;
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    dsp_set_param(DSP_PARAM_SECONDARY, 1);
    dsp_init();
    const uint32_t ring = 88200;  // one second of 16-bit stereo at 22050 Hz
    dsps_alloc(0, ring, 22050, 16, 2);
    uint8_t* region;
    uint32_t length;
    dsps_lock(0, ring, &region, &length);
    std::mt19937 rng(1);
    for (uint32_t i = 0; i < length; i++)
        region[i] = static_cast<uint8_t>(rng());
    dsps_unlock(0);
    dsps_play(0);
    sleep(1);

    std::string mixer, sdl_audio;
    find_threads(mixer, sdl_audio);
    if (mixer.empty()) {
        fprintf(stderr, "mixer thread not found (no sound device?)\n");
        return 1;
    }
    double mixer_before = thread_cpu_ns(mixer);
    double sdl_before = sdl_audio.empty() ? 0 : thread_cpu_ns(sdl_audio);
    uint32_t passes_before = dsp_get_pass_count();
    sleep(static_cast<unsigned>(seconds));
    double mixer_ns = thread_cpu_ns(mixer) - mixer_before;
    double sdl_ns = sdl_audio.empty() ? 0 : thread_cpu_ns(sdl_audio) - sdl_before;
    uint32_t passes = dsp_get_pass_count() - passes_before;

    double mixer_pct = 100.0 * mixer_ns / 1e9 / seconds;
    double sdl_pct = 100.0 * sdl_ns / 1e9 / seconds;
    printf("mixer thread: %.3f%% of a core over %d s (%u chunks, %.1f us per chunk)\n", mixer_pct, seconds, passes,
           passes ? mixer_ns / 1000 / passes : 0.0);
    printf("SDL audio thread (dummy driver), same run: %.3f%% of a core\n", sdl_pct);
    dsps_stop(0);
    dsps_free(0);
    dsp_destroy();
    return mixer_pct < 1.0 ? 0 : 1;
}
