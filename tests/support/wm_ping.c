// wm_ping.c -- the window manager's ping, as a desktop sends it to learn whether a program still
// answers: a _NET_WM_PING message to a window, then the wait for its return on the root window.
// Usage: wm_ping WINDOW [SECONDS]: exit 0 when the window answered in time (5 s), 1 when not.
#include <X11/Xlib.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: wm_ping WINDOW [SECONDS]\n");
        return 2;
    }
    Window window = (Window)strtoul(argv[1], NULL, 0);
    double deadline = now() + (argc == 3 ? atof(argv[2]) : 5.0);
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "wm_ping: no display\n");
        return 2;
    }
    Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    const long stamp = 0x5a5a5a;  // told apart from the window manager's own pings

    XEvent event = {0};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)ping;
    event.xclient.data.l[1] = stamp;
    event.xclient.data.l[2] = (long)window;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);

    while (now() < deadline) {
        while (XPending(display)) {
            XNextEvent(display, &event);
            if (event.type == ClientMessage && event.xclient.window == root &&
                event.xclient.message_type == protocols && event.xclient.data.l[0] == (long)ping &&
                event.xclient.data.l[1] == stamp && event.xclient.data.l[2] == (long)window) {
                XCloseDisplay(display);
                return 0;
            }
        }
        struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, 50);
    }
    fprintf(stderr, "wm_ping: window 0x%lx did not answer\n", window);
    XCloseDisplay(display);
    return 1;
}
