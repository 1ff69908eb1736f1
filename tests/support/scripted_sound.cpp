// scripted_sound.cpp -- the scripted sound device behind the snd_ backend table
#include "support/scripted_sound.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace {

// The scripted device's own records behind the handles it makes.
struct ScriptedDeviceHandle : SndDevice {
    // The index into script.devices this handle was created from; later calls look it up with
    // at().
    int id;
};

// The buffer's bytes are what s_lock hands out. Releasing only sets released; the object lives
// until the next install or uninstall.
struct ScriptedBuffer : SndBuffer {
    bool primary;
    bool released;
    std::vector<uint8_t> data;
};

// Valid only for handles this backend made.
ScriptedDeviceHandle* scripted(SndDevice* device)
{
    return static_cast<ScriptedDeviceHandle*>(device);
}

ScriptedBuffer* scripted(SndBuffer* buffer)
{
    return static_cast<ScriptedBuffer*>(buffer);
}

// Smaller than the mixer's priming length, as some hardware's primary buffers are.
constexpr uint32_t SCRIPTED_PRIMARY_BYTES = 8192;

// All backend calls and test controls share this one state under mutex. changed is notified on
// every log entry and when the gate opens, which is what the waiting functions rely on.
struct Script {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<ScriptedDevice> devices;
    // These own every handle and buffer made, so release calls never free them; install and
    // uninstall do.
    std::vector<std::unique_ptr<ScriptedDeviceHandle>> made_devices;
    std::vector<std::unique_ptr<ScriptedBuffer>> made_buffers;
    // Read by scripted_sound_secondary_bytes; it stays on the latest non-primary buffer even after
    // that buffer is released.
    ScriptedBuffer* last_secondary = nullptr;
    std::vector<std::string> log;
    // Runs in parallel to log: milliseconds since install, one per entry.
    std::vector<double> log_ms;
    std::chrono::steady_clock::time_point installed;
    // Calls per operation; the count is the 1-based nth that failures is keyed by.
    std::map<std::string, int> calls;
    // Maps operation, then call number, to the result that call answers.
    std::map<std::string, std::map<int, SndResult>> failures;
    // The position reported while follow is false.
    uint32_t cursor = 0;
    bool follow = false;
    // The offset just past the last byte unlocked, taken modulo the buffer size.
    uint32_t written_to = 0;
    bool lost = false;  // a failure injected as SNDERR_BUFFERLOST, until a restore succeeds
    int gate = -1;      // position calls let through; -1 when open
    // Position calls that have got past the gate since install.
    int positions = 0;
    bool waiting_at_gate = false;
};

Script script;

// The caller holds the mutex; each entry gets its time since install and wakes every waiter.
void add_log(const std::string& entry)
{
    script.log.push_back(entry);
    script.log_ms.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - script.installed).count());
    script.changed.notify_all();
}

// Counts the call and answers its injected failure, if any; a lost buffer answers
// SNDERR_BUFFERLOST to every call but restore. Mutex held.
SndResult injected(const char* operation)
{
    // Example: after scripted_sound_fail("lock", 2, SNDERR_BUFFERLOST), the second lock fails and
    // sets lost. Every later counted call except restore then answers BUFFERLOST until a restore
    // answers SND_OK. A restore failed by injection leaves lost set.
    int nth = ++script.calls[operation];
    bool restore = strcmp(operation, "restore") == 0;
    SndResult result = script.lost && !restore ? SNDERR_BUFFERLOST : SND_OK;
    auto op = script.failures.find(operation);
    if (op != script.failures.end()) {
        auto failure = op->second.find(nth);
        if (failure != op->second.end())
            result = failure->second;
    }
    if (result == SNDERR_BUFFERLOST && !restore)
        script.lost = true;
    if (restore && result == SND_OK)
        script.lost = false;
    return result;
}

std::string outcome(SndResult result)
{
    return result == SND_OK ? "" : " -> fail";
}

SndResult s_enumerate(SndEnumCallback callback, void* context)
{
    // The callback runs on a copy, with the lock released, so it can call other backend functions;
    // the non-recursive mutex would otherwise deadlock. A false return stops the enumeration.
    std::vector<ScriptedDevice> devices;
    {
        std::lock_guard<std::mutex> hold(script.mutex);
        add_log("enumerate");
        devices = script.devices;
    }
    for (size_t i = 0; i < devices.size(); i++) {
        if (!callback(static_cast<int>(i), devices[i].description, devices[i].module, context))
            break;
    }
    return SND_OK;
}

SndResult s_create(int device_id, SndDevice** out)
{
    std::lock_guard<std::mutex> hold(script.mutex);
    *out = nullptr;
    // Scripted per device and not counted by injected; an id outside the list throws.
    SndResult result = script.devices.at(static_cast<size_t>(device_id)).create_result;
    add_log("create " + std::to_string(device_id) + outcome(result));
    if (result != SND_OK)
        return result;
    script.made_devices.push_back(std::make_unique<ScriptedDeviceHandle>());
    script.made_devices.back()->id = device_id;
    *out = script.made_devices.back().get();
    return SND_OK;
}

SndResult s_set_cooperative_level(SndDevice* handle, void* /*window*/, uint32_t level)
{
    ScriptedDeviceHandle* device = scripted(handle);
    std::lock_guard<std::mutex> hold(script.mutex);
    // Also per device and not counted.
    SndResult result = script.devices.at(static_cast<size_t>(device->id)).level_result;
    add_log("level " + std::to_string(device->id) + " " + std::to_string(level) + outcome(result));
    return result;
}

SndResult s_get_caps(SndDevice* handle, SndCaps* caps)
{
    ScriptedDeviceHandle* device = scripted(handle);
    std::lock_guard<std::mutex> hold(script.mutex);
    add_log("caps");
    caps->flags = script.devices.at(static_cast<size_t>(device->id)).caps;
    return SND_OK;
}

SndResult s_create_buffer(SndDevice* /*device*/, const SndBufferDesc* desc, SndBuffer** out)
{
    std::lock_guard<std::mutex> hold(script.mutex);
    *out = nullptr;
    // A primary buffer always gets 8192 bytes, whatever desc asks; a secondary gets desc->bytes
    // zero bytes.
    bool primary = (desc->flags & SND_BUFFER_PRIMARY) != 0;
    SndResult result = injected("create_buffer");
    add_log(std::string("create_buffer ") + (primary ? "primary" : std::to_string(desc->bytes)) + outcome(result));
    if (result != SND_OK)
        return result;
    script.made_buffers.push_back(std::make_unique<ScriptedBuffer>());
    ScriptedBuffer* buffer = script.made_buffers.back().get();
    buffer->primary = primary;
    buffer->data.assign(primary ? SCRIPTED_PRIMARY_BYTES : desc->bytes, 0);
    if (!primary)
        script.last_secondary = buffer;
    *out = buffer;
    return SND_OK;
}

// Only logs; the handle stays owned by made_devices.
void s_release_device(SndDevice* handle)
{
    ScriptedDeviceHandle* device = scripted(handle);
    std::lock_guard<std::mutex> hold(script.mutex);
    add_log("release device " + std::to_string(device->id));
}

SndResult s_set_format(SndBuffer* /*buffer*/, const SndFormat* /*format*/)
{
    std::lock_guard<std::mutex> hold(script.mutex);
    SndResult result = injected("set_format");
    add_log("set_format" + outcome(result));
    return result;
}

SndResult s_get_buffer_caps(SndBuffer* handle, SndBufferCaps* caps)
{
    ScriptedBuffer* buffer = scripted(handle);
    std::lock_guard<std::mutex> hold(script.mutex);
    add_log("buffer_caps");
    // Reports the real data size, so a primary shows 8192.
    caps->flags = buffer->primary ? SND_BUFFER_PRIMARY : 0;
    caps->bytes = static_cast<uint32_t>(buffer->data.size());
    return SND_OK;
}

SndResult s_set_volume(SndBuffer* /*buffer*/, int32_t volume)
{
    std::lock_guard<std::mutex> hold(script.mutex);
    add_log("volume " + std::to_string(volume));
    return SND_OK;
}

// Regions as the real device hands them out: a range past the end wraps to offset 0.
SndResult s_lock(SndBuffer* handle, uint32_t offset, uint32_t bytes, void** first, uint32_t* first_bytes, void** second,
                 uint32_t* second_bytes)
{
    // Example with a 4096-byte buffer: lock 3000 2000 gives 1096 bytes at 3000 and 904 at 0,
    // logged as "lock 3000 2000 -> 1096+904". Without second, the same request fails with
    // SNDERR_INVALIDPARAM, as does any request larger than the buffer.
    ScriptedBuffer* buffer = scripted(handle);
    std::lock_guard<std::mutex> hold(script.mutex);
    std::string entry = "lock " + std::to_string(offset) + " " + std::to_string(bytes);
    uint32_t size = static_cast<uint32_t>(buffer->data.size());
    SndResult result = injected("lock");
    if (result == SND_OK && (offset >= size || bytes > size || (offset + bytes > size && !second)))
        result = SNDERR_INVALIDPARAM;
    if (result != SND_OK) {
        add_log(entry + " -> fail");
        return result;
    }
    uint32_t to_end = size - offset;
    *first = buffer->data.data() + offset;
    *first_bytes = bytes < to_end ? bytes : to_end;
    entry += " -> " + std::to_string(*first_bytes);
    if (second) {
        *second = bytes > to_end ? buffer->data.data() : nullptr;
        *second_bytes = bytes > to_end ? bytes - to_end : 0;
        if (*second)
            entry += "+" + std::to_string(*second_bytes);
    }
    add_log(entry);
    return SND_OK;
}

SndResult s_unlock(SndBuffer* handle, void* first, uint32_t first_bytes, void* second, uint32_t second_bytes)
{
    ScriptedBuffer* buffer = scripted(handle);
    std::lock_guard<std::mutex> hold(script.mutex);
    SndResult result = injected("unlock");
    add_log("unlock" + outcome(result));
    // written_to follows the end of the second region when there is one, else the first. For the
    // lock above it becomes 904; a first region of 1096 at 3000 alone gives 4096 % 4096 = 0.
    if (result == SND_OK && !buffer->data.empty()) {
        const uint8_t* base = buffer->data.data();
        uint32_t size = static_cast<uint32_t>(buffer->data.size());
        if (second && second_bytes)
            script.written_to = second_bytes % size;
        else if (first)
            script.written_to = static_cast<uint32_t>(static_cast<uint8_t*>(first) - base + first_bytes) % size;
    }
    return result;
}

SndResult s_play(SndBuffer* /*buffer*/, uint32_t flags)
{
    std::lock_guard<std::mutex> hold(script.mutex);
    SndResult result = injected("play");
    add_log(std::string("play") + ((flags & SND_PLAY_LOOPING) ? " looping" : "") + outcome(result));
    return result;
}

SndResult s_get_position(SndBuffer* handle, uint32_t* play, uint32_t* write)
{
    ScriptedBuffer* buffer = scripted(handle);
    std::unique_lock<std::mutex> hold(script.mutex);
    // A call blocked here is counted only once it is released. waiting_at_gate lets a test see
    // that the caller is held.
    if (script.gate >= 0 && script.positions >= script.gate) {
        script.waiting_at_gate = true;
        script.changed.notify_all();
        script.changed.wait(hold, [] { return script.gate < 0; });
        script.waiting_at_gate = false;
    }
    script.positions++;
    SndResult result = injected("position");
    // 1 stands in for an empty buffer so the modulo below never divides by zero.
    uint32_t size = buffer->data.empty() ? 1 : static_cast<uint32_t>(buffer->data.size());
    // When following, the cursor trails the last write by FOLLOW_LAG and wraps. With a 4096-byte
    // buffer, written_to 100 and a lag of 200, it would report 3996.
    uint32_t cursor = script.follow ? (script.written_to + size - FOLLOW_LAG % size) % size : script.cursor;
    // Logged even when the call fails, in which case no output is written.
    add_log("position -> " + (result == SND_OK ? std::to_string(cursor) : std::string("fail")));
    if (result != SND_OK)
        return result;
    *play = cursor;
    if (write)
        *write = cursor;
    return SND_OK;
}

SndResult s_restore(SndBuffer* /*buffer*/)
{
    std::lock_guard<std::mutex> hold(script.mutex);
    SndResult result = injected("restore");
    add_log("restore" + outcome(result));
    return result;
}

void s_release_buffer(SndBuffer* handle)
{
    ScriptedBuffer* buffer = scripted(handle);
    std::lock_guard<std::mutex> hold(script.mutex);
    add_log(std::string("release_buffer ") + (buffer->primary ? "primary" : std::to_string(buffer->data.size())));
    // Marked only; the bytes stay readable until uninstall.
    buffer->released = true;
}

// Positional initialization, so this order must match the fields of SndBackend.
const SndBackend scripted_backend = {
    s_enumerate,      s_create,     s_set_cooperative_level, s_get_caps,   s_create_buffer,
    s_release_device, s_set_format, s_get_buffer_caps,       s_set_volume, s_lock,
    s_unlock,         s_play,       s_get_position,          s_restore,    s_release_buffer,
};

bool wait_until(std::unique_lock<std::mutex>& hold, uint32_t timeout_ms, bool (*done)(const char*), const char* arg)
{
    // Returns the predicate's value, so it is false only when the timeout passes with the
    // condition still unmet.
    return script.changed.wait_for(hold, std::chrono::milliseconds(timeout_ms), [&] { return done(arg); });
}

}  // namespace

// Resets every field before the backend is set, so the first call through it sees fresh state and
// a fresh time base.
void scripted_sound_install(const ScriptedDevice* devices, int count)
{
    {
        std::lock_guard<std::mutex> hold(script.mutex);
        script.devices.assign(devices, devices + count);
        script.made_devices.clear();
        script.made_buffers.clear();
        script.last_secondary = nullptr;
        script.log.clear();
        script.log_ms.clear();
        script.installed = std::chrono::steady_clock::now();
        script.calls.clear();
        script.failures.clear();
        script.cursor = 0;
        script.follow = false;
        script.written_to = 0;
        script.lost = false;
        script.gate = -1;
        script.positions = 0;
        script.waiting_at_gate = false;
    }
    snd_set_backend(&scripted_backend);
}

// Replaces only the list; existing handles keep their ids, which now index the new list.
void scripted_sound_set_devices(const ScriptedDevice* devices, int count)
{
    std::lock_guard<std::mutex> hold(script.mutex);
    script.devices.assign(devices, devices + count);
}

void scripted_sound_uninstall()
{
    // The backend is cleared before the handles are freed. The log and counts are kept for reading
    // afterwards.
    snd_set_backend(nullptr);
    std::lock_guard<std::mutex> hold(script.mutex);
    script.made_devices.clear();
    script.made_buffers.clear();
    script.last_secondary = nullptr;
}

void scripted_sound_fail(const char* operation, int nth, SndResult result)
{
    std::lock_guard<std::mutex> hold(script.mutex);
    // nth is 1-based as counted since install; setting the same nth again replaces the result.
    script.failures[operation][nth] = result;
}

void scripted_sound_set_cursor(uint32_t cursor)
{
    std::lock_guard<std::mutex> hold(script.mutex);
    script.cursor = cursor;
}

void scripted_sound_follow_writes(bool follow)
{
    std::lock_guard<std::mutex> hold(script.mutex);
    script.follow = follow;
}

void scripted_sound_close_gate(int count)
{
    std::lock_guard<std::mutex> hold(script.mutex);
    // Compared with calls already counted since install: close_gate(2) lets the first two position
    // calls through and holds the third, but if five have already run, the next one blocks.
    script.gate = count;
}

void scripted_sound_open_gate()
{
    std::lock_guard<std::mutex> hold(script.mutex);
    script.gate = -1;
    // Wakes any call held at the gate, as well as waiters.
    script.changed.notify_all();
}

bool scripted_sound_wait_at_gate(uint32_t timeout_ms)
{
    std::unique_lock<std::mutex> hold(script.mutex);
    // True once a position call is held at the gate.
    return wait_until(
        hold, timeout_ms, [](const char*) { return script.waiting_at_gate; }, nullptr);
}

bool scripted_sound_wait_for(const char* prefix, uint32_t timeout_ms)
{
    std::unique_lock<std::mutex> hold(script.mutex);
    return wait_until(
        hold, timeout_ms,
        [](const char* p) {
            // Any entry logged since install matches, including ones from before this call.
            for (const std::string& entry : script.log) {
                if (entry.compare(0, strlen(p), p) == 0)
                    return true;
            }
            return false;
        },
        prefix);
}

std::vector<std::string> scripted_sound_log()
{
    std::lock_guard<std::mutex> hold(script.mutex);
    return script.log;
}

std::vector<double> scripted_sound_log_ms()
{
    std::lock_guard<std::mutex> hold(script.mutex);
    return script.log_ms;
}

std::vector<uint8_t> scripted_sound_secondary_bytes()
{
    std::lock_guard<std::mutex> hold(script.mutex);
    // A copy, so the test can inspect it while the mixer keeps writing; it is empty when no
    // secondary was made or after uninstall.
    return script.last_secondary ? script.last_secondary->data : std::vector<uint8_t>();
}
