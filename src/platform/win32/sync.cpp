// sync.cpp -- threads, events, critical sections and the clock of the Win32 API (real time only)
#include "platform/sync.h"

#include <cstdlib>

#include "platform/win32/windows_host.h"

// ---- Time ----

uint32_t sync_time_ms()
{
    // The frequency is queried once, on the first call; the static's initialization is thread-safe
    // in C++11.
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // The count is split into whole seconds and a remainder so that multiplying by 1000 cannot
    // overflow. At frequency 10,000,000 and a count of 25,000,000 this gives 2 × 1000 + 5,000,000
    // × 1000 / 10,000,000 = 2500 ms.
    uint64_t ms = static_cast<uint64_t>(now.QuadPart / frequency.QuadPart) * 1000u +
                  static_cast<uint64_t>(now.QuadPart % frequency.QuadPart) * 1000u / frequency.QuadPart;
    // Truncated to 32 bits, the value wraps every 2^32 ms, about 49.7 days.
    return static_cast<uint32_t>(ms);
}

void sync_sleep_ms(uint32_t ms)
{
    Sleep(ms);
}

// ---- Events ----
// A SyncEvent is a manual-reset event's handle under another name.

static HANDLE event_handle(SyncEvent* event)
{
    return reinterpret_cast<HANDLE>(event);
}

SyncEvent* sync_event_create(bool signalled)
{
    // Manual reset means the event stays signalled, releasing every waiter, until
    // sync_event_reset. The result is null when CreateEventA fails.
    return reinterpret_cast<SyncEvent*>(CreateEventA(nullptr, TRUE, signalled ? TRUE : FALSE, nullptr));
}

void sync_event_destroy(SyncEvent* event)
{
    if (event)
        CloseHandle(event_handle(event));
}

void sync_event_set(SyncEvent* event)
{
    SetEvent(event_handle(event));
}

void sync_event_reset(SyncEvent* event)
{
    ResetEvent(event_handle(event));
}

bool sync_event_wait(SyncEvent* event, uint32_t timeout_ms)
{
    // Returns false both on timeout and on a failed wait.
    return WaitForSingleObject(event_handle(event), timeout_ms) == WAIT_OBJECT_0;
}

// ---- Threads ----

struct SyncThread {
    HANDLE thread;
    SyncThreadRoutine routine;
    void* arg;
};

static DWORD WINAPI sync_thread_main(LPVOID param)
{
    // param is the SyncThread record, which stays allocated until sync_thread_join frees it.
    SyncThread* thread = static_cast<SyncThread*>(param);
    return static_cast<DWORD>(thread->routine(thread->arg));
}

SyncThread* sync_thread_start(SyncThreadRoutine routine, void* arg, size_t stack_size)
{
    // routine and arg are filled in before CreateThread, because the new thread may read them at
    // once.
    SyncThread* thread = static_cast<SyncThread*>(calloc(1, sizeof(SyncThread)));
    if (!thread)
        return nullptr;
    thread->routine = routine;
    thread->arg = arg;
    // STACK_SIZE_PARAM_IS_A_RESERVATION makes stack_size the reserved size rather than the
    // committed size; 0 takes the default.
    thread->thread =
        CreateThread(nullptr, stack_size, sync_thread_main, thread, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread->thread) {
        free(thread);
        return nullptr;
    }
    return thread;
}

// The handle and record are kept either way, so sync_thread_join must still follow.
bool sync_thread_wait(SyncThread* thread, uint32_t timeout_ms)
{
    return WaitForSingleObject(thread->thread, timeout_ms) == WAIT_OBJECT_0;
}

// Blocks until the thread ends, then frees the record, so the SyncThread must not be used
// afterwards.
int sync_thread_join(SyncThread* thread)
{
    WaitForSingleObject(thread->thread, INFINITE);
    DWORD result = 0;
    GetExitCodeThread(thread->thread, &result);
    CloseHandle(thread->thread);
    free(thread);
    return static_cast<int>(result);
}

bool sync_thread_set_time_critical()
{
    return SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL) != 0;
}

// ---- Locks ----

struct SyncLock {
    CRITICAL_SECTION section;
};

SyncLock* sync_lock_create()
{
    // Returns null when allocation fails; the section is initialized only on success.
    SyncLock* lock = static_cast<SyncLock*>(calloc(1, sizeof(SyncLock)));
    if (lock)
        InitializeCriticalSection(&lock->section);
    return lock;
}

void sync_lock_destroy(SyncLock* lock)
{
    if (!lock)
        return;
    DeleteCriticalSection(&lock->section);
    free(lock);
}

void sync_lock_enter(SyncLock* lock)
{
    // Critical sections are recursive: the owning thread may enter again and must leave as many
    // times.
    EnterCriticalSection(&lock->section);
}

void sync_lock_leave(SyncLock* lock)
{
    LeaveCriticalSection(&lock->section);
}
