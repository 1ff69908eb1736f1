// sync.h -- threads, manual-reset events, recursive locks, the millisecond clock and sleep, in
// real time or in virtual time
#pragma once

#include <cstddef>
#include <cstdint>

// Timeout value meaning "wait without time limit".
constexpr uint32_t SYNC_INFINITE = 0xFFFFFFFFu;

// ---- Threads ----
struct SyncThread;
typedef int (*SyncThreadRoutine)(void* arg);

// Starts routine(arg) on a new thread with a stack of at least stack_size bytes (raised to the
// host's minimum). Null when the host cannot create the thread.
SyncThread* sync_thread_start(SyncThreadRoutine routine, void* arg, size_t stack_size);

// Waits at most timeout_ms (or SYNC_INFINITE) for the thread to end; true when it has ended.
// The handle stays valid until sync_thread_join.
bool sync_thread_wait(SyncThread* thread, uint32_t timeout_ms);

// Waits without time limit for the thread's end, releases the handle and returns the routine's
// result.
int sync_thread_join(SyncThread* thread);

// Asks for time-critical scheduling of the calling thread; false when the host refuses it.
bool sync_thread_set_time_critical();

// ---- Events (manual reset) ----
struct SyncEvent;

SyncEvent* sync_event_create(bool signalled);
void sync_event_destroy(SyncEvent* event);
void sync_event_set(SyncEvent* event);
void sync_event_reset(SyncEvent* event);
// True when the event was (or became) signalled within timeout_ms; false on time-out.
bool sync_event_wait(SyncEvent* event, uint32_t timeout_ms);

// ---- Locks (recursive, like critical sections) ----
struct SyncLock;

SyncLock* sync_lock_create();
void sync_lock_destroy(SyncLock* lock);
void sync_lock_enter(SyncLock* lock);
void sync_lock_leave(SyncLock* lock);

// ---- Time ----
// Milliseconds since an arbitrary origin; wraps at 32 bits, so compare by unsigned difference.
uint32_t sync_time_ms();
void sync_sleep_ms(uint32_t ms);
