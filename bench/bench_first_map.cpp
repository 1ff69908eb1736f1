// bench_first_map.cpp -- start-up to the first mapped window: starts a program and prints the
// milliseconds from the start until a top-level window of the display is mapped, then ends it.
// Usage: bench_first_map PROGRAM [ARGS...]   (DISPLAY must name a display with no other windows
// being mapped meanwhile)
#include <X11/Xlib.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: bench_first_map PROGRAM [ARGS...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        fprintf(stderr, "bench_first_map: no display\n");
        return 1;
    }
    // Every window made a child of the root and mapped there is seen as a MapNotify on the root.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    if (child < 0)
        return 1;
    XEvent event;
    double ms = -1;
    for (;;) {
        XNextEvent(display, &event);
        if (event.type == MapNotify && !event.xmap.override_redirect) {
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            break;
        }
    }
    kill(child, SIGTERM);
    int status;
    waitpid(child, &status, 0);
    printf("%.2f\n", ms);
    XCloseDisplay(display);
    return 0;
}
