// bench_until_file.cpp -- the time from starting a command, or from a key press, until a file
// appears: prints the milliseconds until FILE is created or renamed into its folder (seen through
// inotify, so the waiting costs the measured program nothing), or until the command ends when FILE
// is "-". With --key, the clock starts as the key (an X keysym name, "Return") is pressed in the
// focused window, through the X test extension: the display is opened first, so that neither a
// program's start nor the connection counts.
// Usage: bench_until_file FILE|- PROGRAM [ARGS...]
//        bench_until_file FILE --key KEYSYM
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Presses and releases the key; false when it cannot be sent.
bool press_key(Display* display, const char* keysym_name)
{
    KeySym keysym = XStringToKeysym(keysym_name);
    KeyCode code = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
    if (!code)
        return false;
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XFlush(display);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    bool key = argc == 4 && strcmp(argv[2], "--key") == 0;
    if (argc < 3 || (key && strcmp(argv[1], "-") == 0)) {
        fprintf(stderr,
                "usage: bench_until_file FILE|- PROGRAM [ARGS...]\n       bench_until_file FILE --key KEYSYM\n");
        return 2;
    }
    Display* display = nullptr;
    int event = 0, error = 0, major = 0, minor = 0;
    if (key && (!(display = XOpenDisplay(nullptr)) || !XTestQueryExtension(display, &event, &error, &major, &minor))) {
        fprintf(stderr, "bench_until_file: no display with the X test extension\n");
        return 1;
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
    pid_t child = -1;
    if (key) {
        if (!press_key(display, argv[3])) {
            fprintf(stderr, "bench_until_file: no key %s\n", argv[3]);
            return 1;
        }
    } else if ((child = fork()) == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    } else if (child < 0) {
        return 1;
    }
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
    if (child > 0)
        waitpid(child, &status, 0);
    if (file == "-")
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    printf("%.2f\n", ms);
    return 0;
}
