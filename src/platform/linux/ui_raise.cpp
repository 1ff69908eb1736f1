// ui_raise.cpp -- bringing another program's window to the front, as a second instance does
#include "platform/ui.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

// A window property of 32-bit items (Xlib hands them out as longs); empty when it is not set.
std::vector<unsigned long> raise_property(Display* display, Window window, const char* name, Atom type)
{
    std::vector<unsigned long> items;
    Atom actual;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 65536, False, type, &actual, &format,
                           &count, &after, &data) == Success &&
        data && format == 32)
        items.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
    if (data)
        XFree(data);
    return items;
}

bool raise_title_is(Display* display, Window window, const char* const* titles, int count)
{
    char* name = nullptr;
    if (!XFetchName(display, window, &name) || !name)
        return false;
    bool found = false;
    for (int i = 0; i < count && !found; i++)
        found = strcmp(name, titles[i]) == 0;
    XFree(name);
    return found;
}

// The programs' windows: the window manager's list of its clients, else (with none running)
// the root's shown children, which are then the programs' windows themselves.
std::vector<Window> raise_candidates(Display* display, Window root, bool managed)
{
    std::vector<Window> windows;
    if (managed) {
        for (unsigned long w : raise_property(display, root, "_NET_CLIENT_LIST", XA_WINDOW))
            windows.push_back(static_cast<Window>(w));
        return windows;
    }
    Window root_back, parent;
    Window* children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(display, root, &root_back, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n; i++) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
                windows.push_back(children[i]);
        }
    }
    if (children)
        XFree(children);
    return windows;
}

void raise_window(Display* display, Window root, Window window, bool managed)
{
    if (!managed) {
        XRaiseWindow(display, window);
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        return;
    }
    // The window manager's own request: it maps, raises and focuses the window, and may move the
    // user to its desktop. Source 2: the user asked for it (they started the program again).
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

}  // namespace

bool ui_raise_other_window(const char* const* titles, int count)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    Window root = DefaultRootWindow(display);
    bool managed = !raise_property(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty();
    bool raised = false;
    for (Window window : raise_candidates(display, root, managed)) {
        std::vector<unsigned long> pid = raise_property(display, window, "_NET_WM_PID", XA_CARDINAL);
        if ((!pid.empty() && pid[0] == static_cast<unsigned long>(getpid())) ||
            !raise_title_is(display, window, titles, count))
            continue;
        raise_window(display, root, window, managed);
        raised = true;
        break;
    }
    XSync(display, False);
    XCloseDisplay(display);
    return raised;
}
