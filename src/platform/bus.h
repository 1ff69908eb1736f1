// bus.h -- the desktop's session bus: own a name and publish one object's properties and methods
//
// Everything runs on the user-interface thread: the connection's descriptor wakes that thread's
// message wait, and calls on the object are answered there, inside the wait or a peek. Without a
// session bus the service is absent: bus_open says so, and the other calls do nothing. A bus
// that goes away while open leaves the service absent the same way.
#pragma once

#include <cstdint>

// Value types: D-Bus's b, i, x, s, o and a{sv}.
enum BusType {
    BUS_BOOLEAN,
    BUS_INT32,
    BUS_INT64,
    BUS_STRING,
    BUS_OBJECT_PATH,
    BUS_DICTIONARY,  // text keys to values of the other types
};

// One entry of a dictionary value.
struct BusEntry {
    const char* key;
    BusType type;  // any but BUS_DICTIONARY
    int64_t number;
    const char* text;
};

constexpr int BUS_DICTIONARY_MAX = 16;

// A property's value as its getter gives it; texts need to last only until the getter returns
// to the service.
struct BusValue {
    int64_t number;    // BUS_BOOLEAN (0 or 1), BUS_INT32, BUS_INT64
    const char* text;  // BUS_STRING, BUS_OBJECT_PATH
    BusEntry entries[BUS_DICTIONARY_MAX];
    int entry_count;  // BUS_DICTIONARY
};

// How listeners learn of a property's changes.
enum BusChange {
    BUS_CONSTANT,     // never changes while the object is published
    BUS_ANNOUNCED,    // bus_announce sends its new value (PropertiesChanged)
    BUS_UNANNOUNCED,  // changes all the time; listeners ask for it
};

struct BusProperty {
    const char* name;
    BusType type;
    BusChange change;
    void (*get)(BusValue* value);  // value arrives zeroed
};

// A method without result. Its arguments, when it has any, are taken and not looked at.
struct BusMethod {
    const char* name;
    void (*call)();
    const char* arguments;  // their D-Bus signature; null or "" for none
};

struct BusInterface {
    const char* name;
    const BusProperty* properties;
    int property_count;
    const BusMethod* methods;
    int method_count;
};

// Connects to the session bus, publishes the interfaces (tables that must outlive the
// publication) on the object at path and owns the well-known name. False, with nothing open and
// at most one debug line in the process's life, when there is no session bus or the name is
// taken. Waits 2 s at most: a daemon that has not answered by then counts as no bus, and is not
// waited for again while that opening is still pending.
bool bus_open(const char* name, const char* path, const BusInterface* interfaces, int interface_count);

// Sends a property's new value to the listeners. Nothing when the service is absent.
void bus_announce(const char* interface, const char* property);

// Gives the name back and closes the connection. Nothing when the service is absent.
void bus_close();

// True while the name is owned.
bool bus_is_open();
