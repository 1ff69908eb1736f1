// bench_disc_image.cpp -- hangar.str read through the files service, as the Streamer reads it
// (opened by its DOS path, read in pieces, closed), from a disc image against the same file in a
// folder in the same run: an .iso (positioned reads of the file's extent) and a MODE1 .bin/.cue
// (sectors through libcdio)
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/drive.h"
#include "platform/fs.h"
#include "support/disc_images.h"
#include "support/support.h"

namespace {

constexpr size_t READ_PIECE = 32 * 1024;
size_t hangar_size = 0;

// The demo's hangar.str when the build made it, else a file of the same order of size.
std::string hangar_bytes()
{
    std::string demo = slurp(CORVANE_BUILD_DIR "/demo/launcher/streams/hangar.str");
    if (!demo.empty())
        return demo;
    std::string bytes(4 << 20, '\0');
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = static_cast<char>(i * 131 >> 3);
    return bytes;
}

bool set_up()
{
    std::string root = make_temp_dir("bench-disc");
    make_path(root + "/folder/cv1/streams");
    std::string hangar = hangar_bytes();
    hangar_size = hangar.size();
    std::string iso = root + "/disc.iso";
    if (!write_file(root + "/folder/cv1/streams/hangar.str", hangar.data(), hangar.size()) ||
        !disc_make_iso(root + "/folder", "CORVANE1", DISC_ROCK_RIDGE, iso) ||
        !disc_make_bin_cue(iso, false, root + "/disc.bin", root + "/disc.cue"))
        return false;
    std::string table = "[c]\ntype = fixed\npath = " + root + "/folder\n[d]\ntype = cdrom\nimage = " + iso +
                        "\n[e]\ntype = cdrom\nimage = " + root + "/disc.cue\n";
    return use_drive_table(root, table);
}

void read_hangar(benchmark::State& state, const char* dos_path)
{
    std::vector<char> piece(READ_PIECE);
    for (auto _ : state) {
        FsFile* file = fs_open(dos_path, "rb");
        size_t total = 0;
        while (size_t n = file ? fs_read(file, piece.data(), piece.size()) : 0)
            total += n;
        if (!file || total != hangar_size) {
            state.SkipWithError("hangar.str did not read whole");
            break;
        }
        fs_close(file);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * hangar_size));
}

void BM_HangarFromFolder(benchmark::State& state)
{
    read_hangar(state, "c:\\cv1\\streams\\hangar.str");
}
void BM_HangarFromIso(benchmark::State& state)
{
    read_hangar(state, "d:\\cv1\\streams\\hangar.str");
}
void BM_HangarFromBinCue(benchmark::State& state)
{
    read_hangar(state, "e:\\cv1\\streams\\hangar.str");
}
BENCHMARK(BM_HangarFromFolder);
BENCHMARK(BM_HangarFromIso);
BENCHMARK(BM_HangarFromBinCue);

}  // namespace

int main(int argc, char** argv)
{
    if (!disc_tool_present() || !set_up()) {
        fprintf(stderr, "bench_disc_image: cannot make the images (is xorriso installed?)\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
