// play.cpp -- strtool play: a stream file through the engine and the sound device, headless
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "Streamer/stream_file.h"
#include "Streamer/streamer.h"
#include "dsp/dsp.h"
#include "platform/sync.h"
#include "strtool/progress.h"
#include "strtool/tool.h"

// Time for the sound device to play out its output buffer (32768 bytes, 372 ms) and its own
// small buffer once the engine has stopped feeding it.
static constexpr uint32_t PLAY_OUT_MS = 500;
static constexpr uint32_t POLL_MS = 20;
static constexpr uint32_t READ_AFTER_MS = 1000;  // --read starts once the music is under way

struct PlayOptions {
    int level = 25;  // what the Stream Player sets
    int branch = -1;
    bool has_cue = false;
    int cue = 0;
    int volume = 65535;
    bool has_seconds = false;
    uint32_t milliseconds = 0;
    bool trace = false;
    const char* read = nullptr;  // a sub-file to read while the music plays
};

static bool number(const char* text, long low, long high, long* value)
{
    char* end;
    *value = strtol(text, &end, 10);
    return *text && !*end && *value >= low && *value <= high;
}

static bool parse(int argc, char** argv, const char** path, PlayOptions* o, std::string* error)
{
    *path = nullptr;
    for (int i = 0; i < argc; i++) {
        const char* arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        long n = 0;
        if (strcmp(arg, "--trace") == 0) {
            o->trace = true;
            continue;
        }
        if (arg[0] != '-' || !arg[1]) {
            if (*path) {
                *error = std::string("unexpected argument ") + arg;
                return false;
            }
            *path = arg;
            continue;
        }
        if (!value) {
            *error = std::string(arg) + " needs a value";
            return false;
        }
        i++;
        bool ok = true;
        if (strcmp(arg, "--cue") == 0) {
            ok = number(value, -128, 127, &n);
            o->has_cue = true;
            o->cue = int(n);
        } else if (strcmp(arg, "--level") == 0) {
            ok = number(value, 0, 255, &n);
            o->level = int(n);
        } else if (strcmp(arg, "--branch") == 0) {
            ok = number(value, -1, 64, &n);
            o->branch = int(n);
        } else if (strcmp(arg, "--volume") == 0) {
            ok = number(value, 0, 65535, &n);
            o->volume = int(n);
        } else if (strcmp(arg, "--read") == 0) {
            o->read = value;
        } else if (strcmp(arg, "--seconds") == 0) {
            char* end;
            double seconds = strtod(value, &end);
            ok = *value && !*end && seconds >= 0 && seconds < 4e6;
            o->has_seconds = true;
            o->milliseconds = uint32_t(seconds * 1000);
        } else {
            *error = std::string("unknown option ") + arg;
            return false;
        }
        if (!ok) {
            *error = std::string("bad value for ") + arg + ": " + value;
            return false;
        }
    }
    if (!*path) {
        *error = "play needs a stream file";
        return false;
    }
    return true;
}

// Reads a whole sub-file the way a game does while its music plays, and says how long it took.
static void read_while_playing(const char* name)
{
    streamer_set_dev_mode(0);
    SubFile* file = open_file(name, 0);
    if (!file)
        return;
    std::vector<uint8_t> bytes(file->size());
    uint32_t start = sync_time_ms();
    uint32_t delivered = file->read(bytes.data(), file->size());
    file->wait();
    printf("read %s: %u bytes in %u ms\n", name, delivered, sync_time_ms() - start);
    fflush(stdout);
    close_file(file);
}

// The segments in the order they were queued, each with the time into the music where it
// starts; the queue runs a ring ahead of what is heard, so the progress line looks up the one
// that the elapsed time has reached. Written by the worker thread's trace hook.
struct PlayQueue {
    SyncLock* lock = nullptr;
    std::deque<std::pair<uint64_t, int32_t>> starts;  // (ms into the music, segment)
    uint64_t queued_ms = 0;
    bool trace = false;
};
static PlayQueue play_queue;

static void play_segment_queued(int32_t segment)
{
    if (play_queue.trace) {
        printf("segment %d\n", segment);
        fflush(stdout);
    }
    const StreamHeader& h = *stream_file.header;
    uint64_t bytes_per_second = uint64_t(h.bits / 8) * h.channels * h.rate;
    uint64_t length = 0;
    if (segment >= 0 && uint32_t(segment) < h.segment_count && bytes_per_second)
        length = uint64_t(stream_file.segments[segment].audio_end - stream_file.segments[segment].audio_start) *
                 1000 / bytes_per_second;
    sync_lock_enter(play_queue.lock);
    play_queue.starts.push_back({play_queue.queued_ms, segment});
    play_queue.queued_ms += length;
    sync_lock_leave(play_queue.lock);
}

static void show_progress(uint32_t elapsed_ms, const PlayOptions& options)
{
    sync_lock_enter(play_queue.lock);
    while (play_queue.starts.size() > 1 && play_queue.starts[1].first <= elapsed_ms)
        play_queue.starts.pop_front();
    int32_t segment = play_queue.starts.empty() ? -1 : play_queue.starts.front().second;
    sync_lock_leave(play_queue.lock);
    char elapsed[32], total[32] = "";
    progress_time_text(elapsed_ms, elapsed, sizeof elapsed);
    if (options.has_seconds) {
        total[0] = ' ', total[1] = '/', total[2] = ' ';
        progress_time_text(options.milliseconds, total + 3, sizeof total - 3);
    }
    if (segment < 0)
        progress_show("play %s%s", elapsed, total);
    else
        progress_show("play %s%s  segment %d", elapsed, total, segment);
}

bool strtool_play_command(int argc, char** argv, std::string* error)
{
    const char* path;
    PlayOptions options;
    if (!parse(argc, argv, &path, &options, error))
        return false;
    char dos[4096];
    if (!tool_engine_path(path, dos, sizeof dos, error))
        return false;
    play_queue.lock = sync_lock_create();
    play_queue.starts.clear();
    play_queue.queued_ms = 0;
    play_queue.trace = options.trace;
    streamer_set_trace_hook(play_segment_queued);
    // The Stream Player's order: secondary buffer, init, level, branch request, open, cue, play.
    streamer_set_dsp_param(DSP_PARAM_SECONDARY, 1);
    if (streamer_init() != 0) {
        streamer_set_trace_hook(nullptr);
        sync_lock_destroy(play_queue.lock);
        *error = "the engine did not start";
        return false;
    }
    streamer_set_level(options.level);
    streamer_request_branch(options.branch);
    bool done = false;
    if (streamer_open(dos) != 0) {
        *error = std::string(path) + " was refused";
    } else if (!(streamer_get_state() & STREAMER_HAS_AUDIO)) {
        *error = std::string(path) + " holds no music";
        streamer_close();
    } else {
        if (options.has_cue)
            streamer_jump(options.cue);
        streamer_set_volume(options.volume);
        streamer_play();
        uint32_t start = sync_time_ms();
        if (options.read) {
            sync_sleep_ms(READ_AFTER_MS);
            read_while_playing(options.read);
        }
        bool ended = false;
        while (!options.has_seconds || sync_time_ms() - start < options.milliseconds) {
            if (!(streamer_get_state() & STREAMER_PLAY)) {
                ended = true;
                break;
            }
            // The trace lines are the progress of a traced run.
            if (!options.trace)
                show_progress(sync_time_ms() - start, options);
            sync_sleep_ms(POLL_MS);
        }
        progress_end();
        // Ended by its end marker: the engine has waited out its ring; the device still holds
        // the last of it.
        if (ended)
            sync_sleep_ms(PLAY_OUT_MS);
        streamer_stop();
        streamer_close();
        done = true;
    }
    streamer_destroy();
    streamer_set_trace_hook(nullptr);
    sync_lock_destroy(play_queue.lock);
    play_queue.lock = nullptr;
    return done;
}
