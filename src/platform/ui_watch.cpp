// ui_watch.cpp -- descriptors that wake the message wait, served on the user-interface thread
//
// FLTK's own wait watches them beside the display's connection, so ui_wait_message, and the
// check that every peek makes, call their handlers without a thread of their own.
#include "platform/ui_internal.h"

#include <FL/Fl.H>

void ui_watch_descriptor(int fd, bool write, UiDescriptorReady ready, void* data)
{
    if (fd < 0 || !ready)
        return;
    Fl::remove_fd(fd);
    Fl::add_fd(fd, FL_READ | (write ? FL_WRITE : 0), ready, data);
}

void ui_unwatch_descriptor(int fd)
{
    if (fd >= 0)
        Fl::remove_fd(fd);
}
