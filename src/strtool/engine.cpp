// engine.cpp -- the engine as strtool's commands use it to read sub-files
#include <algorithm>

#include "Streamer/streamer.h"
#include "debug/debug_sink.h"
#include "dsp/dsp.h"
#include "platform/linux/linux_host.h"
#include "platform/linux/snd_virtual.h"
#include "platform/sync.h"
#include "strtool/progress.h"
#include "strtool/tool.h"

// Pieces of a sub-file read at a time, so that the progress line moves on large ones.
static constexpr uint32_t READ_PIECE = 1u << 20;

// The sound device the engine had before it was started here, given back when it stops.
static const SndBackend* engine_previous_backend;

// The mixer's notes about the device it opened: here it is the virtual one, which is no news.
static const char* const DEVICE_NOTES[] = {"sound driver:", "secondary buffer, size", nullptr};

// Reading sub-files needs no sound: the engine runs on the virtual device, in virtual time, and
// no sound server or card is touched.
static void engine_enter_virtual()
{
    sync_virtual_begin();
    engine_previous_backend = snd_set_backend(&snd_virtual_backend);
    debug_drop_prefixes(DEVICE_NOTES);
}

static void engine_leave_virtual()
{
    debug_drop_prefixes(nullptr);
    snd_set_backend(engine_previous_backend);
    sync_virtual_end();
}

bool tool_engine_start(const char* path, std::string* error)
{
    char dos[4096];
    if (!tool_engine_path(path, dos, sizeof dos, error))
        return false;
    engine_enter_virtual();
    streamer_set_dsp_param(DSP_PARAM_SECONDARY, 1);
    if (streamer_init() != 0) {
        engine_leave_virtual();
        return tool_fail(error, "the engine did not start");
    }
    if (streamer_open(dos) != 0) {
        streamer_destroy();
        engine_leave_virtual();
        return tool_fail(error, "%s was refused", path);
    }
    // Sub-files come from the stream file only, never from loose files beside it.
    streamer_set_dev_mode(0);
    return true;
}

void tool_engine_stop()
{
    streamer_close();
    streamer_destroy();
    engine_leave_virtual();
}

bool tool_read_subfile(const char* name, std::vector<uint8_t>* bytes, std::string* error)
{
    SubFile* file = open_file(name, 0);
    if (!file)
        return tool_fail(error, "no sub-file \"%s\" in the stream file", name);
    bytes->resize(file->size());
    uint32_t delivered = 0;
    while (delivered < bytes->size()) {
        file->read(bytes->data() + delivered, std::min<uint32_t>(READ_PIECE, file->size() - delivered));
        uint32_t piece = file->wait();
        if (piece == 0)
            break;
        delivered += piece;
        progress_show("%s: %u of %u bytes", name, delivered, file->size());
    }
    bool damaged = file->is_damaged();
    uint32_t chunk = file->damaged_chunk();
    close_file(file);
    // The engine delivers such a chunk as zeros; a copy of them is no sub-file.
    if (damaged)
        return tool_fail(error, "sub-file \"%s\": chunk %u has no intact copy", name, chunk);
    bytes->resize(delivered);
    return true;
}
