// sync_virtual.cpp -- virtual time: threads that take turns, and a clock that jumps from one
// deadline to the next when every thread waits
#include "platform/common/sync_virtual.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <vector>

#include "platform/linux/linux_host.h"
#include "platform/sync.h"

struct VirtualThread {
    pthread_cond_t turn;     // signalled when the thread gets its turn
    const void* waiting_on;  // what it waits for (null: only its deadline)
    uint64_t deadline;       // VIRTUAL_FOREVER when it waits without time limit
    bool signalled;          // its wait ended by a signal rather than by the deadline
};

namespace {

struct VirtualClock {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    std::atomic<bool> on{false};
    std::atomic<uint64_t> now_ns{0};
    VirtualThread* running = nullptr;     // whose turn it is
    std::deque<VirtualThread*> ready;     // threads that may run, in the order they became ready
    std::vector<VirtualThread*> waiting;  // threads in a wait, in the order they began it
    VirtualAction action = nullptr;
    void* action_context = nullptr;
    uint64_t action_at = 0;
    VirtualThread* owner = nullptr;  // the thread that began virtual time
};

VirtualClock clock_state;
thread_local VirtualThread* self = nullptr;

VirtualThread* thread_new()
{
    VirtualThread* thread = new VirtualThread();
    pthread_cond_init(&thread->turn, nullptr);
    return thread;
}

void thread_delete(VirtualThread* thread)
{
    pthread_cond_destroy(&thread->turn);
    delete thread;
}

// Called with the mutex held and no thread ready: moves the clock to the earliest deadline, runs
// the clock's action up to it, and makes the threads whose deadline it is ready.
void advance()
{
    VirtualClock& c = clock_state;
    VirtualThread* first = nullptr;
    for (VirtualThread* t : c.waiting) {
        if (t->deadline != VIRTUAL_FOREVER && (!first || t->deadline < first->deadline))
            first = t;
    }
    if (!first) {
        // No thread could ever run again: in real time the process would hang here.
        fprintf(stderr, "virtual time: every thread waits without a time limit\n");
        abort();
    }
    uint64_t until = first->deadline;
    while (c.action && c.action_at <= until) {
        uint64_t now = std::max(c.action_at, c.now_ns.load());
        c.now_ns.store(now);
        c.action_at = std::max(c.action(c.action_context, now), now + 1);  // always forward
    }
    c.now_ns.store(until);
    // c.waiting is in the order the waits began, so the ready queue gets ties in that order.
    auto due = [until](VirtualThread* t) { return t->deadline == until; };
    for (VirtualThread* t : c.waiting) {
        if (due(t))
            c.ready.push_back(t);
    }
    c.waiting.erase(std::remove_if(c.waiting.begin(), c.waiting.end(), due), c.waiting.end());
}

// Called with the mutex held by a thread that has just stopped taking part or begun to wait:
// hands the turn to the next ready thread.
void pass_turn()
{
    VirtualClock& c = clock_state;
    if (c.ready.empty() && c.waiting.empty()) {
        c.running = nullptr;
        return;
    }
    if (c.ready.empty())
        advance();
    c.running = c.ready.front();
    c.ready.pop_front();
    pthread_cond_signal(&c.running->turn);
}

void await_turn(VirtualThread* thread)
{
    while (clock_state.running != thread)
        pthread_cond_wait(&thread->turn, &clock_state.mutex);
}

}  // namespace

bool virtual_here()
{
    return self && clock_state.on.load(std::memory_order_acquire);
}

uint64_t virtual_now_ns()
{
    return clock_state.now_ns.load();
}

VirtualThread* virtual_thread_add()
{
    VirtualThread* thread = thread_new();
    pthread_mutex_lock(&clock_state.mutex);
    clock_state.ready.push_back(thread);
    pthread_mutex_unlock(&clock_state.mutex);
    return thread;
}

void virtual_thread_drop(VirtualThread* thread)
{
    pthread_mutex_lock(&clock_state.mutex);
    auto& ready = clock_state.ready;
    ready.erase(std::remove(ready.begin(), ready.end(), thread), ready.end());
    pthread_mutex_unlock(&clock_state.mutex);
    thread_delete(thread);
}

void virtual_thread_enter(VirtualThread* thread)
{
    self = thread;
    pthread_mutex_lock(&clock_state.mutex);
    await_turn(thread);
    pthread_mutex_unlock(&clock_state.mutex);
}

void virtual_thread_leave()
{
    VirtualThread* thread = self;
    self = nullptr;
    pthread_mutex_lock(&clock_state.mutex);
    pass_turn();
    pthread_mutex_unlock(&clock_state.mutex);
    thread_delete(thread);
}

bool virtual_wait(const void* object, uint64_t timeout_ns)
{
    VirtualClock& c = clock_state;
    VirtualThread* thread = self;
    pthread_mutex_lock(&c.mutex);
    uint64_t now = c.now_ns.load();
    thread->waiting_on = object;
    thread->deadline =
        timeout_ns == VIRTUAL_FOREVER || timeout_ns > VIRTUAL_FOREVER - 1 - now ? VIRTUAL_FOREVER : now + timeout_ns;
    thread->signalled = false;
    c.waiting.push_back(thread);
    pass_turn();
    await_turn(thread);
    bool signalled = thread->signalled;
    pthread_mutex_unlock(&c.mutex);
    return signalled;
}

void virtual_signal(const void* object)
{
    VirtualClock& c = clock_state;
    pthread_mutex_lock(&c.mutex);
    auto woken = [object](VirtualThread* t) { return t->waiting_on && t->waiting_on == object; };
    for (VirtualThread* t : c.waiting) {
        if (woken(t)) {
            t->signalled = true;
            c.ready.push_back(t);
        }
    }
    c.waiting.erase(std::remove_if(c.waiting.begin(), c.waiting.end(), woken), c.waiting.end());
    pthread_mutex_unlock(&c.mutex);
}

void virtual_set_action(VirtualAction action, void* context, uint64_t at_ns)
{
    pthread_mutex_lock(&clock_state.mutex);
    clock_state.action = action;
    clock_state.action_context = context;
    clock_state.action_at = at_ns;
    pthread_mutex_unlock(&clock_state.mutex);
}

void sync_virtual_begin()
{
    VirtualClock& c = clock_state;
    pthread_mutex_lock(&c.mutex);
    if (c.on.load()) {
        pthread_mutex_unlock(&c.mutex);
        return;
    }
    c.owner = self = thread_new();
    c.running = self;
    c.now_ns.store(0);
    c.action = nullptr;
    c.on.store(true, std::memory_order_release);
    pthread_mutex_unlock(&c.mutex);
}

void sync_virtual_end()
{
    VirtualClock& c = clock_state;
    pthread_mutex_lock(&c.mutex);
    if (!c.on.load() || self != c.owner) {
        pthread_mutex_unlock(&c.mutex);
        return;
    }
    if (!c.ready.empty() || !c.waiting.empty()) {
        fprintf(stderr, "virtual time: ended while threads started in it still run\n");
        abort();
    }
    c.on.store(false, std::memory_order_release);
    c.running = nullptr;
    c.action = nullptr;
    VirtualThread* thread = self;
    c.owner = self = nullptr;
    pthread_mutex_unlock(&c.mutex);
    thread_delete(thread);
}
