// play.cpp -- strtool play: a stream file through the engine and the sound device, headless; the
// options and the run that render shares
#include <algorithm>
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
#include "strtool/playback.h"
#include "strtool/progress.h"
#include "strtool/tool.h"

// Time for the sound device to play out its output buffer (32768 bytes, 372 ms) and its own
// small buffer once the engine has stopped feeding it.
static constexpr uint32_t PLAY_OUT_MS = 500;
static constexpr uint32_t READ_AFTER_MS = 1000;  // --read starts once the music is under way

static bool number(const char* text, long low, long high, long* value)
{
    char* end;
    *value = strtol(text, &end, 10);
    return *text && !*end && *value >= low && *value <= high;
}

// A time in seconds as whole milliseconds; false unless it is a number from 0 up to 4e6.
static bool milliseconds(const char* text, uint32_t* ms)
{
    char* end;
    double seconds = strtod(text, &end);
    if (!*text || *end || !(seconds >= 0 && seconds < 4e6))
        return false;
    *ms = uint32_t(seconds * 1000);
    return true;
}

// SECONDS:branch=B or SECONDS:level=L.
static bool change(const char* text, PlayChange* c)
{
    const char* colon = strchr(text, ':');
    if (!colon)
        return false;
    std::string time(text, colon);
    if (!milliseconds(time.c_str(), &c->at_ms))
        return false;
    long n = 0;
    const char* what = colon + 1;
    if (strncmp(what, "branch=", 7) == 0 && number(what + 7, -1, 64, &n))
        c->branch = true;
    else if (strncmp(what, "level=", 6) == 0 && number(what + 6, 0, 255, &n))
        c->branch = false;
    else
        return false;
    c->value = int(n);
    return true;
}

bool play_parse(int argc, char** argv, bool render, std::vector<const char*>* arguments, PlayOptions* o,
                std::string* error)
{
    for (int i = 0; i < argc; i++) {
        const char* arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        long n = 0;
        if (strcmp(arg, "--trace") == 0) {
            o->trace = true;
            continue;
        }
        if (arg[0] != '-' || !arg[1]) {
            arguments->push_back(arg);
            continue;
        }
        bool known = strcmp(arg, "--cue") == 0 || strcmp(arg, "--level") == 0 || strcmp(arg, "--volume") == 0 ||
                     strcmp(arg, "--seconds") == 0 ||
                     (render ? strcmp(arg, "--at") == 0 : strcmp(arg, "--branch") == 0 || strcmp(arg, "--read") == 0);
        if (!known)
            return tool_fail(error, "unknown option %s", arg);
        if (!value)
            return tool_fail(error, "%s needs a value", arg);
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
            ok = milliseconds(value, &o->milliseconds);
            o->has_seconds = true;
        } else {
            PlayChange c = {};
            ok = change(value, &c);
            o->changes.push_back(c);
        }
        if (!ok)
            return tool_fail(error, "bad value for %s: %s", arg, value);
    }
    std::stable_sort(o->changes.begin(), o->changes.end(),
                     [](const PlayChange& a, const PlayChange& b) { return a.at_ms < b.at_ms; });
    return true;
}

// Reads a whole sub-file the way a game does while its music plays, and says how long it took,
// or that the sub-file is missing, or damaged or unreadable (a chunk without a copy that could be
// read and expanded). False with a one-line reason in the last two cases.
static bool read_while_playing(const char* name, std::string* error)
{
    streamer_set_dev_mode(0);
    SubFile* file = open_file(name, 0);
    if (!file) {
        printf("read %s: no such sub-file\n", name);
        fflush(stdout);
        return tool_fail(error, "no sub-file \"%s\" in the stream file", name);
    }
    std::vector<uint8_t> bytes(file->size());
    uint32_t start = sync_time_ms();
    uint32_t delivered = file->read(bytes.data(), file->size());
    file->wait();
    bool damaged = file->is_damaged();
    uint32_t chunk = file->damaged_chunk();
    if (damaged)
        printf("read %s: damaged or unreadable: chunk %u has no copy that can be read (%u bytes in %u ms, that chunk "
               "as zeros)\n",
               name, chunk, delivered, sync_time_ms() - start);
    else
        printf("read %s: %u bytes in %u ms\n", name, delivered, sync_time_ms() - start);
    fflush(stdout);
    close_file(file);
    return !damaged || tool_fail(error, "sub-file \"%s\": chunk %u has no copy that can be read", name, chunk);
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
        length = uint64_t(stream_file.segments[segment].audio_end - stream_file.segments[segment].audio_start) * 1000 /
                 bytes_per_second;
    sync_lock_enter(play_queue.lock);
    play_queue.starts.emplace_back(play_queue.queued_ms, segment);
    play_queue.queued_ms += length;
    sync_lock_leave(play_queue.lock);
}

void play_show_progress(uint32_t elapsed_ms, void* context)
{
    const PlayProgress* progress = static_cast<const PlayProgress*>(context);
    sync_lock_enter(play_queue.lock);
    while (play_queue.starts.size() > 1 && play_queue.starts[1].first <= elapsed_ms)
        play_queue.starts.pop_front();
    int32_t segment = play_queue.starts.empty() ? -1 : play_queue.starts.front().second;
    sync_lock_leave(play_queue.lock);
    char elapsed[32], total[32] = "";
    progress_time_text(elapsed_ms, elapsed, sizeof elapsed);
    if (progress->total_ms) {
        total[0] = ' ', total[1] = '/', total[2] = ' ';
        progress_time_text(progress->total_ms, total + 3, sizeof total - 3);
    }
    if (segment < 0)
        progress_show("%s %s%s", progress->what, elapsed, total);
    else
        progress_show("%s %s%s  segment %d", progress->what, elapsed, total, segment);
}

// Applies the changes that are due at elapsed ms; returns the index of the next one.
static size_t apply_changes(const std::vector<PlayChange>& changes, size_t next, uint32_t elapsed)
{
    for (; next < changes.size() && changes[next].at_ms <= elapsed; next++) {
        if (changes[next].branch)
            streamer_request_branch(changes[next].value);
        else
            streamer_set_level(changes[next].value);
    }
    return next;
}

// From playback's start until the time is up, the music has ended by its end marker, or a read of
// the stream file has failed (the count passed failures_before); true in the second case. Sleeps
// to the next change exactly, so that virtual time makes each one at its stated time.
static bool play_until_end(const PlayOptions& o, uint32_t start, uint32_t failures_before)
{
    size_t next = 0;
    for (;;) {
        uint32_t elapsed = sync_time_ms() - start;
        next = apply_changes(o.changes, next, elapsed);
        if (o.has_seconds && elapsed >= o.milliseconds)
            return false;
        if (streamer_get_read_failure_count() != failures_before)
            return false;
        if (!(streamer_get_state() & STREAMER_PLAY))
            return true;
        if (o.tick)
            o.tick(elapsed, o.tick_context);
        uint32_t sleep = o.poll_ms;
        if (next < o.changes.size())
            sleep = std::min(sleep, o.changes[next].at_ms - elapsed);
        if (o.has_seconds)
            sleep = std::min(sleep, o.milliseconds - elapsed);
        sync_sleep_ms(sleep);
    }
}

bool play_run(const char* path, const PlayOptions& options, bool* ended, std::string* error)
{
    *ended = false;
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
        return tool_fail(error, "the engine did not start");
    }
    streamer_set_level(options.level);
    streamer_request_branch(options.branch);
    bool done = false;
    uint32_t failures_before = streamer_get_read_failure_count();
    if (streamer_open(dos) != 0) {
        if (streamer_get_read_failure_count() != failures_before)
            tool_fail(error, "%s cannot be read at byte %lld", path, (long long)streamer_get_first_read_failure());
        else
            tool_fail(error, "%s was refused", path);
    } else if (!(streamer_get_state() & STREAMER_HAS_AUDIO)) {
        tool_fail(error, "%s holds no music", path);
        streamer_close();
    } else {
        if (options.has_cue)
            streamer_jump(options.cue);
        streamer_set_volume(options.volume);
        streamer_play();
        uint32_t start = sync_time_ms();
        done = true;
        if (options.read) {
            sync_sleep_ms(READ_AFTER_MS);
            done = read_while_playing(options.read, error);
        }
        // Ended by its end marker: the engine has waited out its ring; the device still holds
        // the last of it.
        if (done)
            *ended = play_until_end(options, start, failures_before);
        progress_end();
        if (*ended)
            sync_sleep_ms(PLAY_OUT_MS);
        streamer_stop();
        streamer_close();
        // The engine played silence for what it could not read: the run did not play the music.
        if (streamer_get_read_failure_count() != failures_before) {
            *ended = false;
            done =
                tool_fail(error, "%s cannot be read at byte %lld", path, (long long)streamer_get_first_read_failure());
        }
    }
    streamer_destroy();
    streamer_set_trace_hook(nullptr);
    sync_lock_destroy(play_queue.lock);
    play_queue.lock = nullptr;
    return done;
}

bool strtool_play_command(int argc, char** argv, std::string* error)
{
    std::vector<const char*> arguments;
    PlayOptions options;
    if (!play_parse(argc, argv, false, &arguments, &options, error))
        return false;
    if (arguments.empty())
        return tool_fail(error, "play needs a stream file");
    if (arguments.size() > 1)
        return tool_fail(error, "unexpected argument %s", arguments[1]);
    // The trace lines are the progress of a traced run.
    PlayProgress progress = {"play", options.has_seconds ? options.milliseconds : 0};
    if (!options.trace) {
        options.tick = play_show_progress;
        options.tick_context = &progress;
    }
    bool ended;
    return play_run(arguments[0], options, &ended, error);
}
