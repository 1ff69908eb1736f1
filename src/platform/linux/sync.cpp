// sync.cpp -- threads, events, locks and time over POSIX threads and the monotonic clock; in
// virtual time the waits hand the turn on instead (sync_virtual.cpp)
#include "platform/sync.h"

#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/common/sync_virtual.h"

static constexpr uint64_t NS_PER_MS = 1000000;

static uint64_t virtual_timeout(uint32_t timeout_ms)
{
    if (timeout_ms == 0)
        return VIRTUAL_POLL_NS;
    return timeout_ms == SYNC_INFINITE ? VIRTUAL_FOREVER : timeout_ms * NS_PER_MS;
}

// ---- Time ----

// Absolute CLOCK_MONOTONIC time timeout_ms from now, for condition waits.
static timespec deadline_after(uint32_t timeout_ms)
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    t.tv_sec += timeout_ms / 1000;
    t.tv_nsec += static_cast<long>(timeout_ms % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_sec += 1;
        t.tv_nsec -= 1000000000L;
    }
    return t;
}

uint32_t sync_time_ms()
{
    if (virtual_here())
        return static_cast<uint32_t>(virtual_now_ns() / NS_PER_MS);
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    uint64_t ms = static_cast<uint64_t>(t.tv_sec) * 1000u + static_cast<uint64_t>(t.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

void sync_sleep_ms(uint32_t ms)
{
    if (virtual_here()) {
        virtual_wait(nullptr, virtual_timeout(ms));
        return;
    }
    timespec t;
    t.tv_sec = ms / 1000;
    t.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

// ---- Events ----

struct SyncEvent {
    pthread_mutex_t mutex;
    pthread_cond_t cond;  // on CLOCK_MONOTONIC, so that a change of the wall clock moves no wait
    bool signalled;
};

SyncEvent* sync_event_create(bool signalled)
{
    SyncEvent* event = static_cast<SyncEvent*>(calloc(1, sizeof(SyncEvent)));
    if (!event)
        return nullptr;
    pthread_mutex_init(&event->mutex, nullptr);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&event->cond, &attr);
    pthread_condattr_destroy(&attr);
    event->signalled = signalled;
    return event;
}

void sync_event_destroy(SyncEvent* event)
{
    if (!event)
        return;
    pthread_cond_destroy(&event->cond);
    pthread_mutex_destroy(&event->mutex);
    free(event);
}

void sync_event_set(SyncEvent* event)
{
    pthread_mutex_lock(&event->mutex);
    event->signalled = true;
    pthread_cond_broadcast(&event->cond);
    pthread_mutex_unlock(&event->mutex);
    if (virtual_here())
        virtual_signal(event);
}

void sync_event_reset(SyncEvent* event)
{
    pthread_mutex_lock(&event->mutex);
    event->signalled = false;
    pthread_mutex_unlock(&event->mutex);
}

// Only the thread whose turn it is runs, so nothing sets the event between the test and the wait.
static bool virtual_event_wait(SyncEvent* event, uint32_t timeout_ms)
{
    pthread_mutex_lock(&event->mutex);
    bool signalled = event->signalled;
    pthread_mutex_unlock(&event->mutex);
    return signalled || virtual_wait(event, virtual_timeout(timeout_ms));
}

bool sync_event_wait(SyncEvent* event, uint32_t timeout_ms)
{
    if (virtual_here())
        return virtual_event_wait(event, timeout_ms);
    pthread_mutex_lock(&event->mutex);
    if (timeout_ms == SYNC_INFINITE) {
        while (!event->signalled)
            pthread_cond_wait(&event->cond, &event->mutex);
    } else {
        timespec deadline = deadline_after(timeout_ms);
        while (!event->signalled) {
            if (pthread_cond_timedwait(&event->cond, &event->mutex, &deadline) == ETIMEDOUT)
                break;
        }
    }
    bool signalled = event->signalled;
    pthread_mutex_unlock(&event->mutex);
    return signalled;
}

// ---- Threads ----

struct SyncThread {
    pthread_t thread;
    SyncThreadRoutine routine;
    void* arg;
    int result;
    SyncEvent* ended;
    VirtualThread* turns;  // its place in virtual time, or null in real time
};

static void* thread_entry(void* raw)
{
    SyncThread* thread = static_cast<SyncThread*>(raw);
    if (thread->turns)
        virtual_thread_enter(thread->turns);
    thread->result = thread->routine(thread->arg);
    sync_event_set(thread->ended);
    if (thread->turns)
        virtual_thread_leave();
    return nullptr;
}

SyncThread* sync_thread_start(SyncThreadRoutine routine, void* arg, size_t stack_size)
{
    SyncThread* thread = static_cast<SyncThread*>(calloc(1, sizeof(SyncThread)));
    if (!thread)
        return nullptr;
    thread->routine = routine;
    thread->arg = arg;
    thread->ended = sync_event_create(false);
    if (!thread->ended) {
        free(thread);
        return nullptr;
    }
    // Stacks the system asks for (4096 bytes) were sized for another host: here the C library,
    // the sanitizers' runtimes and the sound drivers that the mixer thread opens all run on
    // the thread's own stack.
    size_t minimum = size_t{1024} * 1024;
    if (minimum < static_cast<size_t>(PTHREAD_STACK_MIN))
        minimum = PTHREAD_STACK_MIN;
    if (stack_size < minimum)
        stack_size = minimum;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stack_size);
    thread->turns = virtual_here() ? virtual_thread_add() : nullptr;
    int failed = pthread_create(&thread->thread, &attr, thread_entry, thread);
    pthread_attr_destroy(&attr);
    if (failed) {
        if (thread->turns)
            virtual_thread_drop(thread->turns);
        sync_event_destroy(thread->ended);
        free(thread);
        return nullptr;
    }
    return thread;
}

bool sync_thread_wait(SyncThread* thread, uint32_t timeout_ms)
{
    return sync_event_wait(thread->ended, timeout_ms);
}

int sync_thread_join(SyncThread* thread)
{
    // In virtual time the thread can only end while the joining thread waits in the services.
    sync_event_wait(thread->ended, SYNC_INFINITE);
    pthread_join(thread->thread, nullptr);
    int result = thread->result;
    sync_event_destroy(thread->ended);
    free(thread);
    return result;
}

bool sync_thread_set_time_critical()
{
    // Real-time round robin at its lowest level already runs ahead of every ordinary thread;
    // without the privilege for it, a raised nice value is the next best thing.
    sched_param param = {};
    param.sched_priority = sched_get_priority_min(SCHED_RR);
    if (pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0)
        return true;
    pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
    return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), -10) == 0;
}

// ---- Locks ----

struct SyncLock {
    pthread_mutex_t mutex;
};

SyncLock* sync_lock_create()
{
    SyncLock* lock = static_cast<SyncLock*>(calloc(1, sizeof(SyncLock)));
    if (!lock)
        return nullptr;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&lock->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    return lock;
}

void sync_lock_destroy(SyncLock* lock)
{
    if (!lock)
        return;
    pthread_mutex_destroy(&lock->mutex);
    free(lock);
}

void sync_lock_enter(SyncLock* lock)
{
    // In virtual time a holder that waits elsewhere keeps its lock: wait for it in turn.
    if (virtual_here()) {
        while (pthread_mutex_trylock(&lock->mutex) != 0)
            virtual_wait(lock, VIRTUAL_FOREVER);
        return;
    }
    pthread_mutex_lock(&lock->mutex);
}

void sync_lock_leave(SyncLock* lock)
{
    pthread_mutex_unlock(&lock->mutex);
    if (virtual_here())
        virtual_signal(lock);
}
