// ui_watch.cpp -- descriptors that wake the message wait, served on the user-interface thread
//
// FLTK's own wait watches them beside the display's connection, so ui_wait_message, and the
// check that every peek makes, call their handlers without a thread of their own.
#include "platform/linux/linux_host.h"
#include "platform/linux/ui_internal.h"

#include <FL/Fl.H>

#include <map>

namespace {

struct UiWatch {
    UiDescriptorReady ready;
    void* data;
};

std::map<int, UiWatch> ui_watches;  // by descriptor; a node stays put while FLTK holds its address

void ui_watch_ready(int fd, void* watch)
{
    const UiWatch* w = static_cast<const UiWatch*>(watch);
    // A handler may change the program's state with no message (the desktop's player controls):
    // the wait that served it ends, so that the loop looks at that state now.
    ui_state.watch_served = true;
    w->ready(fd, w->data);
}

}  // namespace

void ui_watch_descriptor(int fd, bool write, UiDescriptorReady ready, void* data)
{
    if (fd < 0 || !ready)
        return;
    Fl::remove_fd(fd);
    UiWatch& watch = ui_watches[fd];
    watch = {ready, data};
    Fl::add_fd(fd, FL_READ | (write ? FL_WRITE : 0), ui_watch_ready, &watch);
}

void ui_unwatch_descriptor(int fd)
{
    if (fd < 0)
        return;
    Fl::remove_fd(fd);
    ui_watches.erase(fd);
}
