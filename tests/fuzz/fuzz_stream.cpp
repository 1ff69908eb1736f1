// fuzz_stream.cpp -- arbitrary bytes as a stream file: the engine refuses it, or it reads every
// sub-file and plays a second of music on the virtual sound device, in virtual time, without
// crash or hang
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Streamer/stream_file.h"
#include "Streamer/streamer.h"
#include "Streamer/streamer_internal.h"
#include "dsp/dsp.h"
#include "platform/drive.h"
#include "platform/linux/linux_host.h"
#include "platform/linux/snd_virtual.h"
#include "platform/sync.h"

// A sub-file is read in pieces and only so far: sizes up to 4 GiB are valid.
static constexpr uint32_t READ_PIECE = 1u << 16;
static constexpr uint32_t READ_LIMIT = 1u << 20;
// Music played per input, on the virtual clock: priming, several segments and their rules.
static constexpr uint32_t PLAY_MS = 1000;

static std::string dos_path(const std::string& host)
{
    char dos[1024];
    return drive_from_host(host.c_str(), dos, sizeof dos) ? dos : "";
}

static void read_every_subfile(std::vector<uint8_t>& buffer)
{
    uint32_t count = stream_file.header->directory_count;
    for (uint32_t i = 0; i < count; i++) {
        SubFile* file = subfile_create(&stream_file.directory[i], nullptr, static_cast<int>(i));
        for (uint32_t done = 0; done < file->size() && done < READ_LIMIT;) {
            uint32_t got = file->read(buffer.data(), READ_PIECE);
            file->wait();
            if (got == 0)
                break;
            done += got;
        }
        close_file(file);
    }
}

static std::string fuzz_file;

static void remove_fuzz_file()
{
    unlink(fuzz_file.c_str());
}

// The file that holds the input under test, in $TMPDIR (else /tmp); removed when the run ends.
static std::string fuzz_input_file()
{
    const char* base = getenv("TMPDIR");
    fuzz_file = std::string(base && *base == '/' ? base : "/tmp") + "/fuzz-stream-" + std::to_string(getpid()) + ".str";
    atexit(remove_fuzz_file);
    return fuzz_file;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string host = fuzz_input_file();
    static const std::string path = dos_path(host);
    static std::vector<uint8_t> buffer(READ_PIECE);
    static bool started = [] {
        sync_virtual_begin();
        snd_set_backend(&snd_virtual_backend);
        // As the Stream Player starts the engine: through a secondary buffer.
        streamer_set_dsp_param(DSP_PARAM_SECONDARY, 1);
        streamer_init();
        streamer_set_dev_mode(0);
        atexit([] {
            streamer_destroy();
            snd_set_backend(nullptr);
            sync_virtual_end();
        });
        return true;
    }();
    (void)started;

    FILE* out = fopen(host.c_str(), "wb");
    if (!out)
        return 0;
    fwrite(data, 1, size, out);
    fclose(out);

    if (streamer_open(path.c_str()) != 0)
        return 0;
    read_every_subfile(buffer);
    if (streamer_get_state() & STREAMER_HAS_AUDIO) {
        streamer_play();
        sync_sleep_ms(PLAY_MS);
        streamer_stop();
    }
    streamer_close();
    return 0;
}
