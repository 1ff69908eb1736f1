// bus_load.cpp -- libsystemd loaded when the session bus is first opened, not when a program
// starts: only the Stream Player publishes itself on the bus, and the library with the ones it
// pulls in (compression, cryptography) costs every start of the launcher a few milliseconds.
//
// Each sd-bus call of bus.cpp lands here and goes on to the same function of the library, found by
// name in it. Without the library no bus can be opened, and the player runs without one, as it
// does when no bus answers.
#include "platform/linux/bus_load.h"

#include <systemd/sd-bus.h>

#include "platform/linux/lazy_library.h"

#include <cerrno>
#include <cstdarg>

namespace {

constexpr const char* SYSTEMD_LIBRARY = "libsystemd.so.0";

void* systemd_library()
{
    static void* library = lazy_library_open(SYSTEMD_LIBRARY);
    return library;
}

}  // namespace

const unsigned* bus_vtable_format()
{
    static const unsigned* const format =
        lazy_function<const unsigned*>(systemd_library(), "sd_bus_object_vtable_format");
    return format;
}

#define SYSTEMD_REAL(name) LAZY_REAL(systemd_library, name)

extern "C" {

int sd_bus_open_user(sd_bus** ret)
{
    SYSTEMD_REAL(sd_bus_open_user);
    return real ? real(ret) : -ENOSYS;
}

sd_bus* sd_bus_close_unref(sd_bus* bus)
{
    SYSTEMD_REAL(sd_bus_close_unref);
    return real ? real(bus) : nullptr;
}

int sd_bus_is_open(sd_bus* bus)
{
    SYSTEMD_REAL(sd_bus_is_open);
    return real ? real(bus) : 0;
}

int sd_bus_get_fd(sd_bus* bus)
{
    SYSTEMD_REAL(sd_bus_get_fd);
    return real ? real(bus) : -ENOSYS;
}

int sd_bus_get_events(sd_bus* bus)
{
    SYSTEMD_REAL(sd_bus_get_events);
    return real ? real(bus) : -ENOSYS;
}

int sd_bus_process(sd_bus* bus, sd_bus_message** r)
{
    SYSTEMD_REAL(sd_bus_process);
    return real ? real(bus, r) : -ENOSYS;
}

int sd_bus_set_method_call_timeout(sd_bus* bus, uint64_t usec)
{
    SYSTEMD_REAL(sd_bus_set_method_call_timeout);
    return real ? real(bus, usec) : -ENOSYS;
}

int sd_bus_request_name(sd_bus* bus, const char* name, uint64_t flags)
{
    SYSTEMD_REAL(sd_bus_request_name);
    return real ? real(bus, name, flags) : -ENOSYS;
}

int sd_bus_release_name(sd_bus* bus, const char* name)
{
    SYSTEMD_REAL(sd_bus_release_name);
    return real ? real(bus, name) : -ENOSYS;
}

int sd_bus_add_object_vtable(sd_bus* bus, sd_bus_slot** slot, const char* path, const char* interface,
                             const sd_bus_vtable* vtable, void* userdata)
{
    SYSTEMD_REAL(sd_bus_add_object_vtable);
    return real ? real(bus, slot, path, interface, vtable, userdata) : -ENOSYS;
}

int sd_bus_emit_properties_changed_strv(sd_bus* bus, const char* path, const char* interface, char** names)
{
    SYSTEMD_REAL(sd_bus_emit_properties_changed_strv);
    return real ? real(bus, path, interface, names) : -ENOSYS;
}

const char* sd_bus_message_get_interface(sd_bus_message* m)
{
    SYSTEMD_REAL(sd_bus_message_get_interface);
    return real ? real(m) : nullptr;
}

const char* sd_bus_message_get_member(sd_bus_message* m)
{
    SYSTEMD_REAL(sd_bus_message_get_member);
    return real ? real(m) : nullptr;
}

int sd_bus_message_append_basic(sd_bus_message* m, char type, const void* p)
{
    SYSTEMD_REAL(sd_bus_message_append_basic);
    return real ? real(m, type, p) : -ENOSYS;
}

int sd_bus_message_open_container(sd_bus_message* m, char type, const char* contents)
{
    SYSTEMD_REAL(sd_bus_message_open_container);
    return real ? real(m, type, contents) : -ENOSYS;
}

int sd_bus_message_close_container(sd_bus_message* m)
{
    SYSTEMD_REAL(sd_bus_message_close_container);
    return real ? real(m) : -ENOSYS;
}

int sd_bus_reply_method_return(sd_bus_message* call, const char* types, ...)
{
    SYSTEMD_REAL(sd_bus_reply_method_returnv);
    if (!real)
        return -ENOSYS;
    va_list values;
    va_start(values, types);
    int r = real(call, types, values);
    va_end(values);
    return r;
}

}  // extern "C"
