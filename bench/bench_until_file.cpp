// bench_until_file.cpp -- the time from starting a command until a file appears: prints the
// milliseconds until FILE is created or renamed into its folder (seen through inotify, so the
// waiting costs the measured program nothing), or until the command ends when FILE is "-".
// Usage: bench_until_file FILE|- PROGRAM [ARGS...]
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: bench_until_file FILE|- PROGRAM [ARGS...]\n");
        return 2;
    }
    std::string file = argv[1];
    bool wait_file = file != "-";
    int watch = -1;
    std::string name;
    if (wait_file) {
        size_t slash = file.rfind('/');
        std::string folder = slash == std::string::npos ? "." : file.substr(0, slash);
        name = file.substr(slash == std::string::npos ? 0 : slash + 1);
        watch = inotify_init1(IN_CLOEXEC);
        if (watch < 0 || inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
            perror("bench_until_file: inotify");
            return 1;
        }
    }
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    if (child < 0)
        return 1;
    while (wait_file) {
        alignas(inotify_event) char buffer[4096];
        ssize_t n = read(watch, buffer, sizeof buffer);
        if (n <= 0)
            return 1;
        for (char* at = buffer; at < buffer + n;) {
            auto* event = reinterpret_cast<inotify_event*>(at);
            if (event->len && name == event->name)
                wait_file = false;
            at += sizeof(inotify_event) + event->len;
        }
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    int status = 0;
    waitpid(child, &status, 0);
    if (file == "-")
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    printf("%.2f\n", ms);
    return 0;
}
