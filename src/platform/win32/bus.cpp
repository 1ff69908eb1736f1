// bus.cpp -- the desktop's session bus on Windows: there is none, so the service is absent and
// the player goes on without publishing
#include "platform/bus.h"

bool bus_open(const char*, const char*, const BusInterface*, int)
{
    return false;
}

void bus_announce(const char*, const char*) {}

void bus_close() {}

bool bus_is_open()
{
    return false;
}
