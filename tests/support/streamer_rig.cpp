// streamer_rig.cpp -- the Streamer on the scripted sound device, with a trace of queued segments
#include "support/streamer_rig.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "Streamer/streamer.h"
#include "dsp/dsp.h"
#include "support/scripted_sound.h"

static std::mutex trace_mutex;
static std::vector<int32_t> traced;

static void record_segment(int32_t segment)
{
    std::lock_guard<std::mutex> hold(trace_mutex);
    traced.push_back(segment);
}

void rig_start()
{
    static const ScriptedDevice device = {"scripted", "scripted", SND_OK, SND_OK,
                                          SND_CAPS_PRIMARYSTEREO | SND_CAPS_PRIMARY16BIT};
    scripted_sound_install(&device, 1);
    scripted_sound_close_gate(0);
    rig_trace_clear();
    streamer_set_trace_hook(record_segment);
    // As the Stream Player starts the engine: through a secondary buffer.
    streamer_set_dsp_param(DSP_PARAM_SECONDARY, 1);
    streamer_init();
    // The mixer prints its device lines while it sets up; wait for it so that no test's captured
    // reports catch them.
    scripted_sound_wait_at_gate(5000);
}

void rig_stop()
{
    scripted_sound_open_gate();
    streamer_destroy();
    streamer_set_trace_hook(nullptr);
    scripted_sound_uninstall();
}

std::vector<int32_t> rig_trace()
{
    std::lock_guard<std::mutex> hold(trace_mutex);
    return traced;
}

void rig_trace_clear()
{
    std::lock_guard<std::mutex> hold(trace_mutex);
    traced.clear();
}

bool rig_wait(const std::function<bool()>& done, uint32_t timeout_ms)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool rig_wait_trace(size_t n, uint32_t timeout_ms)
{
    return rig_wait([n] { return rig_trace().size() >= n; }, timeout_ms);
}
