// name.cpp -- named objects are the kernel's own: a semaphore or a mutex of the name, held by its
// handle
#include "platform/name.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "platform/win32/windows_host.h"

namespace {

// Handles of held names, by NameHandle; a released slot is never used again.
std::mutex name_lock;
std::vector<HANDLE> name_handles;

bool name_valid(const char* name)
{
    // A backslash would name a kernel namespace ("Global\...") instead of the object.
    return name && *name && !strchr(name, '\\') && strlen(name) < MAX_PATH;
}

}  // namespace

NameResult name_create(const char* name, NameHandle* handle, NameKind kind)
{
    *handle = NAME_NONE;
    if (!name_valid(name))
        return NAME_FAILED;
    // Not inherited: a started program does not keep the name alive. The mutex is not owned:
    // its handle holds the name, as the semaphore's does, from whatever thread closes it.
    HANDLE object = kind == NAME_MUTEX ? CreateMutexA(nullptr, FALSE, name) : CreateSemaphoreA(nullptr, 0, 1, name);
    DWORD error = GetLastError();
    // Semaphores and mutexes share one namespace: the name held as the other kind makes the call
    // fail with ERROR_INVALID_HANDLE.
    if (!object)
        return error == ERROR_INVALID_HANDLE ? NAME_EXISTED : NAME_FAILED;
    if (error == ERROR_ALREADY_EXISTS) {
        CloseHandle(object);
        return NAME_EXISTED;
    }
    std::lock_guard<std::mutex> hold(name_lock);
    name_handles.push_back(object);
    *handle = static_cast<NameHandle>(name_handles.size() - 1);
    return NAME_CREATED;
}

void name_close(NameHandle handle)
{
    std::lock_guard<std::mutex> hold(name_lock);
    if (handle < 0 || static_cast<size_t>(handle) >= name_handles.size() || !name_handles[handle])
        return;
    CloseHandle(name_handles[handle]);
    name_handles[handle] = nullptr;
}

// Every name is a kernel object that any process sees at once: nothing to ask ahead.
void name_prefetch(const char* const*, int) {}
