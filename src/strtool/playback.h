// playback.h -- what strtool play and strtool render share: their options and one run of the
// engine over a stream file, as the Stream Player starts and steers it
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A change made while the music plays (render's --at SECONDS:branch=B and SECONDS:level=L).
struct PlayChange {
    uint32_t at_ms;  // after the start of playback
    bool branch;     // a branch request, else a level
    int value;
};

// Called once per pass of the run's loop with the time since playback began (a progress line).
typedef void (*PlayTick)(uint32_t elapsed_ms, void* context);

struct PlayOptions {
    int level = 25;  // what the Stream Player sets
    int branch = -1;
    bool has_cue = false;
    int cue = 0;
    int volume = 65535;
    bool has_seconds = false;
    uint32_t milliseconds = 0;  // how long to play, with has_seconds
    bool trace = false;
    const char* read = nullptr;       // a sub-file to read while the music plays
    std::vector<PlayChange> changes;  // in time order
    uint32_t poll_ms = 250;           // how often the run looks whether the music has ended: seldom,
                                      // so that a long play hardly wakes the process
    PlayTick tick = nullptr;
    void* tick_context = nullptr;
};

// The options play and render accept (render: --at, not --branch or --read), and the arguments
// that are not options, in order. False with a one-line reason.
bool play_parse(int argc, char** argv, bool render, std::vector<const char*>* arguments, PlayOptions* options,
                std::string* error);

// The progress line of a run, a PlayTick with a PlayProgress as its context: elapsed time, the
// total asked for (0: none) and the segment heard, on a terminal only.
struct PlayProgress {
    const char* what;  // "play", "render"
    uint32_t total_ms;
};
void play_show_progress(uint32_t elapsed_ms, void* context);

// Plays the stream file at path through the engine and the sound device in use, until the
// options' time is up or the music ends by its end marker (and the device has played out what it
// holds); *ended tells which. False with a one-line reason.
bool play_run(const char* path, const PlayOptions& options, bool* ended, std::string* error);
