// bench_drives.cpp -- the drive table read for a stream-folder lookup, over a Wine prefix whose
// system.reg holds 1.7 MB: with the file unchanged since the last reload (its drive types kept)
// against a file that changed before every lookup, and against two reloads that each parse the
// file, as every lookup did when it read the table twice and kept nothing
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "launchpad/stream_folder.h"
#include "platform/drive.h"

namespace {

std::string bench_root;
size_t system_reg_size = 0;

void write_text(const std::string& path, const std::string& text)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(text.data(), 1, text.size(), f) != text.size() || fclose(f) != 0)
        abort();
}

// A registry the size of a prefix with a few programs installed: class keys by the thousand, and
// the drive types among them.
std::string make_system_reg()
{
    std::string text = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n";
    char key[512];
    for (int i = 0; text.size() < 1700 * 1000; i++) {
        snprintf(key, sizeof key,
                 "[Software\\\\Classes\\\\CLSID\\\\{%08X-1A2B-4C3D-8E9F-%012X}\\\\InprocServer32] 1797431558\n"
                 "#time=1dd8d7698927590\n@=\"C:\\\\windows\\\\system32\\\\component%d.dll\"\n"
                 "\"ThreadingModel\"=\"Both\"\n\n",
                 i, i * 7, i);
        text += key;
        if (i == 6000)
            text += "[Software\\\\Wine\\\\Drives] 1797431558\n#time=1dd8d7698927590\n\"c:\"=\"hd\"\n"
                    "\"d:\"=\"cdrom\"\n\n";
    }
    return text;
}

void set_up()
{
    char pattern[] = "/tmp/corvane-bench-drives.XXXXXX";
    if (!mkdtemp(pattern))
        abort();
    bench_root = pattern;
    std::string prefix = bench_root + "/prefix";
    for (const std::string& f : {prefix, prefix + "/drive_c", prefix + "/drive_c/play",
                                 prefix + "/drive_c/play/streams", prefix + "/cdrom", prefix + "/dosdevices"})
        mkdir(f.c_str(), 0755);
    if (symlink("../drive_c", (prefix + "/dosdevices/c:").c_str()) != 0 ||
        symlink("../cdrom", (prefix + "/dosdevices/d:").c_str()) != 0 ||
        symlink("/", (prefix + "/dosdevices/z:").c_str()) != 0)
        abort();
    std::string reg = make_system_reg();
    system_reg_size = reg.size();
    write_text(prefix + "/system.reg", reg);
    write_text(bench_root + "/drives", "");
    setenv("WINEPREFIX", prefix.c_str(), 1);
    setenv("CORVANE_DRIVES", (bench_root + "/drives").c_str(), 1);
    setenv("CORVANE_REGISTRY", (bench_root + "/none.reg").c_str(), 1);
    drive_reload();
    if (!drive_set_cwd("c:\\play"))
        abort();
}

void tear_down()
{
    if (chdir("/") == 0) {
        std::string command = "rm -rf '" + bench_root + "'";
        if (system(command.c_str()) != 0)
            fprintf(stderr, "bench_drives: %s was not removed\n", bench_root.c_str());
    }
}

// A new modification time, as when the Wine server has written the file again.
void touch_system_reg()
{
    static long tick = 0;
    std::string path = bench_root + "/prefix/system.reg";
    const timespec times[2] = {{0, UTIME_OMIT}, {1797000000 + ++tick, 0}};
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        abort();
}

void report(benchmark::State& state)
{
    state.counters["system.reg bytes"] = double(system_reg_size);
}

// A lookup now: one table, system.reg unchanged since the last one.
void BM_LookupUnchanged(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(find_stream_folder(0));
    report(state);
}

// A lookup now, after the Wine server wrote system.reg: one table, the file parsed once.
void BM_LookupChanged(benchmark::State& state)
{
    for (auto _ : state) {
        touch_system_reg();
        benchmark::DoNotOptimize(find_stream_folder(0));
    }
    report(state);
}

// The former lookup's cost: two tables, each parsing system.reg, then the scan.
void BM_LookupTwoParsingTables(benchmark::State& state)
{
    for (auto _ : state) {
        touch_system_reg();
        drive_reload();
        touch_system_reg();
        benchmark::DoNotOptimize(find_stream_folder(0));
    }
    report(state);
}

BENCHMARK(BM_LookupUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupTwoParsingTables)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    set_up();
    benchmark::RunSpecifiedBenchmarks();
    tear_down();
    return 0;
}
