// bus.cpp -- the session bus through sd-bus, served from the user-interface thread's message wait
#include "platform/bus.h"

#include <poll.h>
#include <systemd/sd-bus.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dbg.h"
#include "platform/linux/bus_load.h"
#include "platform/linux/host_env.h"
#include "platform/linux/linux_host.h"
#include "platform/ui.h"

namespace {

// The only calls the service makes itself are owning and giving back the name; a daemon that does
// not answer them within this time counts as no bus, and the player never hangs on it.
constexpr uint64_t BUS_CALL_TIMEOUT_US = 2 * 1000 * 1000;
// Connecting and owning the name, in all: the connection's own waits (its handshake, say) have
// longer time-outs of their own, so the whole opening runs on a worker that is waited for this long.
constexpr auto BUS_OPEN_WAIT = std::chrono::seconds(2);

using BusVtables = std::vector<std::vector<sd_bus_vtable>>;

// One opening of the connection, shared by the waiting thread and the worker. A worker whose
// waiter gave up closes what it opened when it ends.
struct BusOpening {
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
    int result = 0;  // negative: the sd-bus error; -ENOTCONN: no bus to connect to
    sd_bus* bus = nullptr;
    std::string name, path;
    std::vector<std::string> interface_names;
    BusVtables vtables;  // sd-bus reads them while the object is published
};

struct BusState {
    sd_bus* bus;  // null: absent
    int fd;
    bool watching_write;
    const char* name;
    const char* path;
    const BusInterface* interfaces;
    int interface_count;
    BusVtables vtables;  // sd-bus reads them while the object is published
    bool absence_reported;
    std::weak_ptr<BusOpening> stuck;  // an opening given up on that has not ended yet
};
BusState bus_state;

void report_absent(const char* text)
{
    // One line in the process's life: a desktop without a bus is not worth more.
    if (bus_state.absence_reported)
        return;
    bus_state.absence_reported = true;
    dbg_output(text);
}

const BusInterface* find_interface(const char* name)
{
    for (int i = 0; i < bus_state.interface_count; i++)
        if (name && std::strcmp(bus_state.interfaces[i].name, name) == 0)
            return &bus_state.interfaces[i];
    return nullptr;
}

const BusProperty* find_property(const char* interface, const char* name)
{
    const BusInterface* found = find_interface(interface);
    for (int i = 0; found && name && i < found->property_count; i++)
        if (std::strcmp(found->properties[i].name, name) == 0)
            return &found->properties[i];
    return nullptr;
}

const BusMethod* find_method(const char* interface, const char* name)
{
    const BusInterface* found = find_interface(interface);
    for (int i = 0; found && name && i < found->method_count; i++)
        if (std::strcmp(found->methods[i].name, name) == 0)
            return &found->methods[i];
    return nullptr;
}

const char* signature_of(BusType type)
{
    switch (type) {
    case BUS_BOOLEAN:
        return "b";
    case BUS_INT32:
        return "i";
    case BUS_INT64:
        return "x";
    case BUS_STRING:
        return "s";
    case BUS_OBJECT_PATH:
        return "o";
    case BUS_DICTIONARY:
        return "a{sv}";
    }
    return "s";
}

int append_plain(sd_bus_message* m, BusType type, int64_t number, const char* text)
{
    switch (type) {
    case BUS_BOOLEAN: {
        int truth = number != 0;
        return sd_bus_message_append_basic(m, 'b', &truth);
    }
    case BUS_INT32: {
        auto value = static_cast<int32_t>(number);
        return sd_bus_message_append_basic(m, 'i', &value);
    }
    case BUS_INT64:
        return sd_bus_message_append_basic(m, 'x', &number);
    case BUS_STRING:
        return sd_bus_message_append_basic(m, 's', text ? text : "");
    case BUS_OBJECT_PATH:
        return sd_bus_message_append_basic(m, 'o', text ? text : "/");
    case BUS_DICTIONARY:
        break;
    }
    return -EINVAL;
}

int append_dictionary(sd_bus_message* m, const BusValue& value)
{
    int r = sd_bus_message_open_container(m, 'a', "{sv}");
    for (int i = 0; r >= 0 && i < value.entry_count && i < BUS_DICTIONARY_MAX; i++) {
        const BusEntry& e = value.entries[i];
        if (e.type == BUS_DICTIONARY)
            return -EINVAL;
        r = sd_bus_message_open_container(m, 'e', "sv");
        if (r >= 0)
            r = sd_bus_message_append_basic(m, 's', e.key);
        if (r >= 0)
            r = sd_bus_message_open_container(m, 'v', signature_of(e.type));
        if (r >= 0)
            r = append_plain(m, e.type, e.number, e.text);
        if (r >= 0)
            r = sd_bus_message_close_container(m);
        if (r >= 0)
            r = sd_bus_message_close_container(m);
    }
    return r < 0 ? r : sd_bus_message_close_container(m);
}

// One getter and one method handler serve every published member: they find it by name.
int get_property(sd_bus*, const char*, const char* interface, const char* name, sd_bus_message* reply, void*,
                 sd_bus_error*)
{
    const BusProperty* property = find_property(interface, name);
    if (!property)
        return -ENOENT;
    BusValue value{};
    property->get(&value);
    if (property->type == BUS_DICTIONARY)
        return append_dictionary(reply, value);
    return append_plain(reply, property->type, value.number, value.text);
}

int call_method(sd_bus_message* m, void*, sd_bus_error*)
{
    const BusMethod* method = find_method(sd_bus_message_get_interface(m), sd_bus_message_get_member(m));
    if (!method)
        return -ENOENT;
    method->call();
    return sd_bus_reply_method_return(m, "");
}

std::vector<sd_bus_vtable> vtable_of(const BusInterface& interface)
{
    std::vector<sd_bus_vtable> table;
    // The start names the format by the library's own mark, which is looked up where it was loaded.
    sd_bus_vtable start{};
    start.type = _SD_BUS_VTABLE_START;
    start.x.start.element_size = sizeof(sd_bus_vtable);
    start.x.start.features = _SD_BUS_VTABLE_PARAM_NAMES;
    start.x.start.vtable_format_reference = bus_vtable_format();
    table.push_back(start);
    for (int i = 0; i < interface.property_count; i++) {
        const BusProperty& p = interface.properties[i];
        uint64_t flags = 0;  // unannounced
        if (p.change == BUS_CONSTANT)
            flags = SD_BUS_VTABLE_PROPERTY_CONST;
        if (p.change == BUS_ANNOUNCED)
            flags = SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE;
        table.push_back(SD_BUS_PROPERTY(p.name, signature_of(p.type), get_property, 0, flags));
    }
    for (int i = 0; i < interface.method_count; i++) {
        const BusMethod& m = interface.methods[i];
        table.push_back(
            SD_BUS_METHOD(m.name, m.arguments ? m.arguments : "", "", call_method, SD_BUS_VTABLE_UNPRIVILEGED));
    }
    table.push_back(SD_BUS_VTABLE_END);
    return table;
}

void serve(int fd, void* data);

// Ends the connection; the daemon then gives the name back on its own.
void drop()
{
    ui_unwatch_descriptor(bus_state.fd);  // before the descriptor closes under the wait
    sd_bus_close_unref(bus_state.bus);
    bus_state.bus = nullptr;
    bus_state.fd = -1;
    bus_state.vtables.clear();
}

// The wait watches for reading always, and for writing while sd-bus holds messages that the
// socket did not take at once. The service calls nothing of its own after owning the name, so the
// connection never has a time-out to wait for.
void watch()
{
    int events = sd_bus_get_events(bus_state.bus);
    if (events < 0) {
        drop();
        return;
    }
    bool write = (events & POLLOUT) != 0;
    if (write != bus_state.watching_write) {
        bus_state.watching_write = write;
        ui_watch_descriptor(bus_state.fd, write, serve, nullptr);
    }
}

void serve(int, void*)
{
    sd_bus* bus = bus_state.bus;
    if (!bus)
        return;
    int r;
    do {
        r = sd_bus_process(bus, nullptr);
    } while (r > 0 && bus_state.bus == bus);
    if (bus_state.bus != bus)
        return;
    // A bus that went away leaves the service absent; whoever published goes on as without one.
    if (r < 0 || sd_bus_is_open(bus) <= 0)
        drop();
    else
        watch();
}

void bus_open_on_worker(const std::shared_ptr<BusOpening>& opening)
{
    sd_bus* bus = nullptr;
    int r;
    {
        // It reads the bus's address from the environment, which the sound device's start may
        // be changing for a moment on the engine's thread.
        std::lock_guard<std::mutex> hold(host_env_lock);
        r = sd_bus_open_user(&bus);
    }
    if (r < 0) {
        bus = nullptr;
        r = -ENOTCONN;
    } else {
        sd_bus_set_method_call_timeout(bus, BUS_CALL_TIMEOUT_US);
    }
    for (size_t i = 0; r >= 0 && i < opening->vtables.size(); i++)
        r = sd_bus_add_object_vtable(bus, nullptr, opening->path.c_str(), opening->interface_names[i].c_str(),
                                     opening->vtables[i].data(), nullptr);
    if (r >= 0)
        r = sd_bus_request_name(bus, opening->name.c_str(), 0);
    if (r < 0 && bus)
        bus = sd_bus_close_unref(bus);
    std::lock_guard<std::mutex> hold(opening->lock);
    if (opening->abandoned) {
        sd_bus_close_unref(bus);
        return;
    }
    opening->done = true;
    opening->result = r;
    opening->bus = bus;
    opening->finished.notify_all();
}

}  // namespace

bool bus_open(const char* name, const char* path, const BusInterface* interfaces, int interface_count)
{
    if (bus_state.bus || !name || !path || !interfaces || interface_count <= 0)
        return false;
    // A daemon that did not answer the last opening is not waited for again until it has.
    if (!bus_state.stuck.expired()) {
        report_absent("Session bus: none answers; nothing is published on it\n");
        return false;
    }
    bus_state.interfaces = interfaces;
    bus_state.interface_count = interface_count;
    auto opening = std::make_shared<BusOpening>();
    opening->name = name;
    opening->path = path;
    for (int i = 0; i < interface_count; i++) {
        opening->interface_names.emplace_back(interfaces[i].name);
        opening->vtables.push_back(vtable_of(interfaces[i]));
    }
    std::thread(bus_open_on_worker, opening).detach();
    std::unique_lock<std::mutex> hold(opening->lock);
    if (!opening->finished.wait_for(hold, BUS_OPEN_WAIT, [&] { return opening->done; })) {
        opening->abandoned = true;
        bus_state.stuck = opening;
        report_absent("Session bus: none answers; nothing is published on it\n");
        return false;
    }
    int r = opening->result;
    sd_bus* bus = opening->bus;
    if (r < 0) {
        report_absent(r == -ENOTCONN ? "Session bus: none reachable; nothing is published on it\n"
                      : r == -EEXIST ? "Session bus: the name to publish is another program's\n"
                                     : "Session bus: none answers; nothing is published on it\n");
        return false;
    }
    bus_state.vtables = std::move(opening->vtables);
    bus_state.bus = bus;
    bus_state.fd = sd_bus_get_fd(bus);
    bus_state.name = name;
    bus_state.path = path;
    bus_state.watching_write = false;
    ui_watch_descriptor(bus_state.fd, false, serve, nullptr);
    // Calls that arrived while the name was being owned wait in sd-bus's queue, not the socket's.
    serve(bus_state.fd, nullptr);
    return bus_state.bus != nullptr;
}

void bus_announce(const char* interface, const char* property)
{
    if (!bus_state.bus)
        return;
    char* names[] = {const_cast<char*>(property), nullptr};
    sd_bus_emit_properties_changed_strv(bus_state.bus, bus_state.path, interface, names);
    watch();
}

void bus_close()
{
    if (!bus_state.bus)
        return;
    // Giving the name back waits for its answer, so whatever was queued before it is sent first.
    sd_bus_release_name(bus_state.bus, bus_state.name);
    drop();
}

bool bus_is_open()
{
    return bus_state.bus != nullptr;
}
