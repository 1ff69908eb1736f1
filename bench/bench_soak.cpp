// bench_soak.cpp -- the engine driven as the Stream Player drives it, for as long as asked: a new
// track every few seconds (stop, the other file every second track, jump to a cue, a level, play)
// and a whole sub-file read now and then. Once a minute it prints one sample line:
//   minute rss_kib descriptors threads underruns
// bench/soak.sh runs it on SDL's dummy driver and turns the samples into a table and a plot.
//
// Usage: bench_soak MINUTES TRACK_SECONDS FILE_A FILE_B SUBFILE
#include <dirent.h>

#include <algorithm>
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

constexpr int CUES[] = {0, 5, 7};  // jump keys; those the file lacks leave the position as it is
constexpr int LEVELS[] = {10, 25, 60};
constexpr uint32_t READ_PIECE = 1u << 16;
constexpr int TRACKS_PER_READ = 4;  // a sub-file read every fourth track

long status_field(const char* name)
{
    FILE* f = fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long value = -1;
    size_t n = strlen(name);
    while (fgets(line, sizeof line, f))
        if (strncmp(line, name, n) == 0 && line[n] == ':')
            value = strtol(line + n + 1, nullptr, 10);
    fclose(f);
    return value;
}

long open_descriptors()
{
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return -1;
    long count = 0;
    while (dirent* e = readdir(dir))
        count += e->d_name[0] != '.';
    closedir(dir);
    return count - 1;  // the listing's own descriptor
}

void sample(int minute)
{
    printf("%d %ld %ld %ld %u\n", minute, status_field("VmRSS"), open_descriptors(), status_field("Threads"),
           dsp_get_underrun_count());
    fflush(stdout);
}

std::string dos_path(const char* host)
{
    char full[4096], dos[4096];
    if (!realpath(host, full) || !drive_from_host(full, dos, sizeof dos)) {
        fprintf(stderr, "bench_soak: %s does not map to a DOS path\n", host);
        exit(2);
    }
    return dos;
}

// Reads the whole sub-file as a game would, while the music plays.
bool read_subfile(const char* name, std::vector<uint8_t>& buffer)
{
    SubFile* file = open_file(name, 0);
    if (!file)
        return false;
    for (uint32_t done = 0; done < file->size();) {
        uint32_t got = file->read(buffer.data(), READ_PIECE);
        file->wait();
        if (got == 0)
            break;
        done += got;
    }
    close_file(file);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        fprintf(stderr, "usage: bench_soak MINUTES TRACK_SECONDS FILE_A FILE_B SUBFILE\n");
        return 2;
    }
    const long minutes = atol(argv[1]);
    const long track_seconds = atol(argv[2]);
    const std::string files[2] = {dos_path(argv[3]), dos_path(argv[4])};
    const char* subfile = argv[5];
    if (minutes <= 0 || track_seconds <= 0) {
        fprintf(stderr, "bench_soak: MINUTES and TRACK_SECONDS must be positive\n");
        return 2;
    }

    // As the Stream Player starts the engine: through a secondary buffer.
    streamer_set_dsp_param(DSP_PARAM_SECONDARY, 1);
    streamer_init();
    streamer_set_dev_mode(0);  // sub-files from the stream file, as a game reads them
    std::vector<uint8_t> buffer(READ_PIECE);
    int open_index = -1, failed_reads = 0;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::minutes(minutes);
    int minute = 0;
    sample(minute);
    for (long track = 0; Clock::now() < end; track++) {
        const Clock::time_point next_track = Clock::now() + std::chrono::seconds(track_seconds);
        if (open_index >= 0)
            streamer_stop();
        int wanted = static_cast<int>(track / 2 % 2);  // the other file every second track
        if (wanted != open_index) {
            if (open_index >= 0)
                streamer_close();
            if (streamer_open(files[wanted].c_str()) != 0) {
                fprintf(stderr, "bench_soak: cannot open %s\n", files[wanted].c_str());
                return 1;
            }
            open_index = wanted;
        }
        streamer_jump(CUES[track % 3]);
        streamer_set_level(LEVELS[track % 3]);
        streamer_play();
        if (track % TRACKS_PER_READ == 0 && !read_subfile(subfile, buffer))
            failed_reads++;
        // Sleep out the track, sampling on each whole minute since the start.
        for (;;) {
            Clock::time_point next_sample = start + std::chrono::minutes(minute + 1);
            Clock::time_point wake = std::min(next_track, std::min(next_sample, end));
            std::this_thread::sleep_until(wake);
            if (wake == next_sample)
                sample(++minute);
            if (wake != next_sample || wake == end)
                break;
        }
    }
    streamer_stop();
    streamer_close();
    streamer_destroy();
    if (failed_reads) {
        fprintf(stderr, "bench_soak: %d sub-file reads failed\n", failed_reads);
        return 1;
    }
    return 0;
}
