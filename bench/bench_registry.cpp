// bench_registry.cpp -- one key of a large Wine system.reg (200 MB by default, under the 256 MB
// limit; its keys after the padding): read piece by piece, as the installer and the drive table
// read it, against the whole file read into memory and parsed there, as they read it before. Each
// way runs in a child of its own, so that each peak resident size is its own.
//   bench_registry [MEGABYTES]
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/linux/host_file.h"
#include "platform/linux/wine_prefix.h"
#include "platform/linux/wine_reg.h"

namespace {

const char KEY[] = "Software\\Brenlow\\CV: Mivosa Saga";
constexpr size_t MAX_REG = 256u * 1024 * 1024;
constexpr int RUNS = 3;

// Thousands of ordinary keys, as a prefix with programs installed has them, then the key.
bool write_system_reg(const std::string& path, size_t bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    std::string block;
    for (int i = 0; block.size() < (1 << 20); i++)
        block += "[Software\\\\Classes\\\\CLSID\\\\{" + std::to_string(i) +
                 "}\\\\InprocServer32] 1797431558\n#time=1dd8d7698927590\n"
                 "@=\"C:\\\\windows\\\\system32\\\\component.dll\"\n\"ThreadingModel\"=\"Both\"\n\n";
    const char head[] = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win32\n\n";
    bool ok = fputs(head, file) >= 0;
    for (size_t total = 0; ok && total < bytes; total += block.size())
        ok = fwrite(block.data(), 1, block.size(), file) == block.size();
    ok = ok && fputs("[Software\\\\Brenlow\\\\CV: Mivosa Saga] 1797431558\n\"Installed To:\"=\"C:\\\\CORVANE\\\\\"\n",
                     file) >= 0;
    return fclose(file) == 0 && ok;
}

bool read_streamed(const std::string& prefix, std::vector<WineRegValue>* values)
{
    return wine_prefix_read_system_reg_key(prefix, KEY, true, values);
}

bool read_whole(const std::string& prefix, std::vector<WineRegValue>* values)
{
    std::vector<uint8_t> bytes;
    const char* reason = nullptr;
    return host_read_file((prefix + "/system.reg").c_str(), MAX_REG, &bytes, &reason) &&
           wine_reg_read_key(reinterpret_cast<const char*>(bytes.data()), bytes.size(), KEY, true, values);
}

struct Figure {
    double seconds;  // per read, the best of RUNS
    long peak_kb;
    bool found;
};

Figure measure(bool (*read_key)(const std::string&, std::vector<WineRegValue>*), const std::string& prefix)
{
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0)
        abort();
    pid_t child = fork();
    if (child == 0) {
        double best = 1e9;
        bool found = true;
        for (int run = 0; run < RUNS; run++) {
            std::vector<WineRegValue> values;
            auto start = std::chrono::steady_clock::now();
            found = read_key(prefix, &values) && values.size() == 1 && found;
            std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            best = took.count() < best ? took.count() : best;
        }
        Figure figure{best, 0, found};
        _exit(write(pipe_fds[1], &figure, sizeof figure) == sizeof figure ? 0 : 1);
    }
    close(pipe_fds[1]);
    Figure figure{0, 0, false};
    bool got = read(pipe_fds[0], &figure, sizeof figure) == sizeof figure;
    close(pipe_fds[0]);
    int status = 0;
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) != child || !got)
        abort();
    figure.peak_kb = usage.ru_maxrss;
    return figure;
}

}  // namespace

int main(int argc, char** argv)
{
    size_t megabytes = argc > 1 ? strtoul(argv[1], nullptr, 10) : 200;
    char folder[] = "/tmp/bench_registry.XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    std::string prefix = folder;
    std::string path = prefix + "/system.reg";
    if (!write_system_reg(path, megabytes << 20)) {
        fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    Figure streamed = measure(read_streamed, prefix);
    Figure whole = measure(read_whole, prefix);
    unlink(path.c_str());
    rmdir(folder);
    printf("system.reg of %zu MB, one key after the padding, best of %d reads:\n", megabytes, RUNS);
    printf("  %-36s %8.3f s  %8.1f MB peak  %s\n", "piece by piece (wine_prefix)", streamed.seconds,
           streamed.peak_kb / 1024.0, streamed.found ? "found" : "NOT FOUND");
    printf("  %-36s %8.3f s  %8.1f MB peak  %s\n", "whole file in memory (peer)", whole.seconds, whole.peak_kb / 1024.0,
           whole.found ? "found" : "NOT FOUND");
    printf("  ratios, piece by piece / whole: time %.2f, peak memory %.3f\n", streamed.seconds / whole.seconds,
           double(streamed.peak_kb) / double(whole.peak_kb));
    return streamed.found && whole.found ? 0 : 1;
}
