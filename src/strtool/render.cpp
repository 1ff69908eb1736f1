// render.cpp -- strtool render: a stream file through the engine and the DSP in virtual time,
// what the sound device plays written to a WAV file, far faster than real time
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/linux/host_file.h"
#include "platform/linux/linux_host.h"
#include "platform/linux/snd_virtual.h"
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

// The WAV goes to the platform's temporary beside OUT; libsndfile writes its header last, so it
// writes through this cursor, which may go back.
struct WavOutput {
    HostOutput* output;
    sf_count_t position;
    sf_count_t length;
};

static sf_count_t wav_length(void* context)
{
    return static_cast<WavOutput*>(context)->length;
}

static sf_count_t wav_seek(sf_count_t offset, int whence, void* context)
{
    WavOutput* wav = static_cast<WavOutput*>(context);
    sf_count_t base = whence == SEEK_CUR ? wav->position : whence == SEEK_END ? wav->length : 0;
    if (base + offset < 0)
        return -1;
    wav->position = base + offset;
    return wav->position;
}

static sf_count_t wav_read(void*, sf_count_t, void*)
{
    return 0;  // written only
}

static sf_count_t wav_write(const void* bytes, sf_count_t count, void* context)
{
    WavOutput* wav = static_cast<WavOutput*>(context);
    if (!host_output_write(wav->output, uint64_t(wav->position), bytes, size_t(count)))
        return 0;
    wav->position += count;
    wav->length = std::max(wav->length, wav->position);
    return count;
}

static sf_count_t wav_tell(void* context)
{
    return static_cast<WavOutput*>(context)->position;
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
    if (host_same_file(path, out))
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

    // Written to a temporary beside OUT and renamed over it at the end: a failed render leaves OUT
    // as it was.
    const char* reason = nullptr;
    WavOutput wav = {host_output_open(out, &reason), 0, 0};
    if (!wav.output)
        return tool_fail(error, "cannot write %s: %s", out, reason);
    SF_VIRTUAL_IO io = {wav_length, wav_seek, wav_read, wav_write, wav_tell};
    SF_INFO format = {};
    format.samplerate = OUTPUT_RATE;
    format.channels = 2;
    format.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    WavSink sink = {sf_open_virtual(&io, SFM_WRITE, &format, &wav), uint64_t(options.milliseconds) * OUTPUT_RATE / 1000,
                    false};
    if (!sink.file) {
        host_output_discard(wav.output);
        return tool_fail(error, "cannot write %s: %s", out, sf_strerror(nullptr));
    }
    bool ended = false;
    bool done = render_into(path, options, &sink, &ended, error);
    if (sf_close(sink.file) != 0 || sink.failed) {
        if (done)
            tool_fail(error, "cannot write %s", out);
        done = false;
    }
    if (!done) {
        host_output_discard(wav.output);
        return false;
    }
    if (!host_output_commit(wav.output, &reason))
        return tool_fail(error, "cannot write %s: %s", out, reason);
    if (!limited && !ended)
        fprintf(stderr,
                "strtool: the music did not end within %u s; %s holds its first %u s (--seconds sets the length)\n",
                DEFAULT_LIMIT_MS / 1000, out, DEFAULT_LIMIT_MS / 1000);
    return true;
}
