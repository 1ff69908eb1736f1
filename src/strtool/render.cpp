// render.cpp -- strtool render: a stream file through the engine and the DSP in virtual time,
// what the sound device plays written to a WAV file, far faster than real time
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/snd_virtual.h"
#include "platform/sync.h"
#include "strtool/playback.h"
#include "strtool/tool.h"

// Music that never reaches an end marker stops here unless --seconds says otherwise.
static constexpr uint32_t DEFAULT_LIMIT_MS = 600000;
static constexpr int OUTPUT_RATE = 22050;
// Each look at the engine costs a turn of the threads; the end is noticed this much later at most.
static constexpr uint32_t RENDER_POLL_MS = 100;

struct WavSink {
    SNDFILE* file;
    uint64_t frames_left;  // what --seconds asks for; the rest of the engine's teardown is not kept
    bool failed;
};

static void write_period(const int16_t* frames, uint32_t count, void* context)
{
    WavSink* sink = static_cast<WavSink*>(context);
    sf_count_t n = static_cast<sf_count_t>(std::min<uint64_t>(count, sink->frames_left));
    if (sink->failed || n == 0)
        return;
    if (sf_writef_short(sink->file, frames, n) != n)
        sink->failed = true;
    sink->frames_left -= static_cast<uint64_t>(n);
}

static bool same_file(const char* a, const char* b)
{
    std::error_code failed;
    return std::filesystem::equivalent(a, b, failed);
}

// The engine in virtual time on the virtual device, every played frame into sink.
static bool render_into(const char* path, const PlayOptions& options, WavSink* sink, bool* ended, std::string* error)
{
    sync_virtual_begin();
    const SndBackend* previous = snd_set_backend(&snd_virtual_backend);
    snd_virtual_set_sink(write_period, sink);
    bool done = play_run(path, options, ended, error);
    snd_virtual_set_sink(nullptr, nullptr);
    snd_set_backend(previous);
    sync_virtual_end();
    return done;
}

bool strtool_render_command(int argc, char** argv, std::string* error)
{
    std::vector<const char*> arguments;
    PlayOptions options;
    if (!play_parse(argc, argv, true, &arguments, &options, error))
        return false;
    if (arguments.size() != 2)
        return tool_fail(error, "render needs a stream file and a WAV file to write");
    const char* path = arguments[0];
    const char* out = arguments[1];
    // Written beside the target and renamed at the end: a failed render leaves OUT as it was.
    std::string partial = std::string(out) + ".partial";
    if (same_file(path, out) || same_file(path, partial.c_str()))
        return tool_fail(error, "%s would be written over the stream file", out);
    options.poll_ms = RENDER_POLL_MS;
    bool limited = options.has_seconds;
    if (!limited) {
        options.has_seconds = true;
        options.milliseconds = DEFAULT_LIMIT_MS;
    }
    // The trace lines are the progress of a traced run.
    PlayProgress progress = {"render", limited ? options.milliseconds : 0};
    if (!options.trace) {
        options.tick = play_show_progress;
        options.tick_context = &progress;
    }

    SF_INFO format = {};
    format.samplerate = OUTPUT_RATE;
    format.channels = 2;
    format.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    WavSink sink = {sf_open(partial.c_str(), SFM_WRITE, &format), uint64_t(options.milliseconds) * OUTPUT_RATE / 1000,
                    false};
    if (!sink.file)
        return tool_fail(error, "cannot write %s: %s", out, sf_strerror(nullptr));
    bool ended = false;
    bool done = render_into(path, options, &sink, &ended, error);
    if (sf_close(sink.file) != 0 || sink.failed) {
        if (done)
            tool_fail(error, "cannot write %s", out);
        done = false;
    }
    std::error_code failed;
    if (done) {
        std::filesystem::rename(partial, out, failed);
        if (failed)
            done = tool_fail(error, "cannot write %s: %s", out, failed.message().c_str());
    }
    if (!done) {
        std::filesystem::remove(partial, failed);
        return false;
    }
    if (!limited && !ended)
        fprintf(stderr,
                "strtool: the music did not end within %u s; %s holds its first %u s (--seconds sets the length)\n",
                DEFAULT_LIMIT_MS / 1000, out, DEFAULT_LIMIT_MS / 1000);
    return true;
}
