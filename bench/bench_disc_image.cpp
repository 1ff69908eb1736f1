// bench_disc_image.cpp -- hangar.str read through the files service, as the Streamer reads it
// (opened by its DOS path, read in pieces, closed), from a disc image against the same file in a
// folder in the same run: an .iso (positioned reads of the file's extent) and a MODE1 .bin/.cue
// (sectors through libcdio)
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/drive.h"
#include "platform/fs.h"

namespace {

constexpr size_t READ_PIECE = 32 * 1024;
size_t hangar_size = 0;

std::string bench_root;

bool write_text(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    return static_cast<bool>(out << text);
}

// The demo's hangar.str (6 MB), in a folder and on the images that the tests' own maker makes.
bool set_up()
{
    std::ifstream demo(CORVANE_BUILD_DIR "/demo/launcher/streams/hangar.str", std::ios::binary);
    std::string hangar((std::istreambuf_iterator<char>(demo)), std::istreambuf_iterator<char>());
    char pattern[] = "/tmp/corvane-bench-disc.XXXXXX";
    if (hangar.empty() || !mkdtemp(pattern))
        return false;
    bench_root = pattern;
    hangar_size = hangar.size();
    for (const char* folder : {"/folder", "/folder/cv1", "/folder/cv1/streams"})
        mkdir((bench_root + folder).c_str(), 0755);
    std::string maker = std::string(CORVANE_BIN_DIR "/make_disc_image ");
    std::string iso = bench_root + "/disc.iso";
    std::string table = "[c]\ntype = fixed\npath = " + bench_root + "/folder\n[d]\ntype = cdrom\nimage = " + iso +
                        "\n[e]\ntype = cdrom\nimage = " + bench_root + "/disc.cue\n";
    if (!write_text(bench_root + "/folder/cv1/streams/hangar.str", hangar) ||
        system((maker + "iso " + bench_root + "/folder CORVANE1 " + iso).c_str()) != 0 ||
        system((maker + "bincue " + iso + " mode1 " + bench_root + "/disc.bin " + bench_root + "/disc.cue").c_str()) !=
            0 ||
        !write_text(bench_root + "/drives", table))
        return false;
    setenv("CORVANE_DRIVES", (bench_root + "/drives").c_str(), 1);
    drive_reload();
    return true;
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
// Wall time: what a listener waits for, whatever the kernel spends on the copies.
BENCHMARK(BM_HangarFromFolder)->UseRealTime();
BENCHMARK(BM_HangarFromIso)->UseRealTime();
BENCHMARK(BM_HangarFromBinCue)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    bool ready = set_up();
    if (!ready)
        fprintf(stderr, "bench_disc_image: cannot make the images (the demo music, make_disc_image, xorriso?)\n");
    else {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    if (!bench_root.empty())
        system(("rm -rf " + bench_root).c_str());
    return ready ? 0 : 1;
}
