// test_sync.cpp -- threads with tiny requested stacks, manual-reset events, recursive locks, clock;
// the same services in virtual time
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>

#include "platform/linux/linux_host.h"
#include "platform/sync.h"

namespace {

TEST(Sync, ThreadWithATinyRequestedStackRunsAndReturnsItsResult)
{
    // The system asks for 4096 bytes; the routine uses more than that on its own stack.
    static int value = 41;
    SyncThread* thread = sync_thread_start(
        [](void* arg) {
            volatile char scratch[32 * 1024];
            memset(const_cast<char*>(scratch), 1, sizeof scratch);
            return *static_cast<int*>(arg) + scratch[100];
        },
        &value, 4096);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(sync_thread_wait(thread, SYNC_INFINITE));
    EXPECT_EQ(sync_thread_join(thread), 42);
}

TEST(Sync, ManualResetEventStaysSignalledUntilReset)
{
    SyncEvent* event = sync_event_create(false);
    uint32_t before = sync_time_ms();
    EXPECT_FALSE(sync_event_wait(event, 30));
    EXPECT_GE(sync_time_ms() - before, 25u);

    sync_event_set(event);
    EXPECT_TRUE(sync_event_wait(event, 0));
    EXPECT_TRUE(sync_event_wait(event, SYNC_INFINITE));  // still signalled: manual reset
    sync_event_reset(event);
    EXPECT_FALSE(sync_event_wait(event, 0));

    // A waiter on another thread wakes when the event is set.
    static SyncEvent* shared;
    shared = event;
    SyncThread* waiter = sync_thread_start([](void*) { return sync_event_wait(shared, 10000) ? 1 : 0; }, nullptr, 4096);
    sync_sleep_ms(20);
    sync_event_set(event);
    EXPECT_EQ(sync_thread_join(waiter), 1);
    sync_event_destroy(event);
}

TEST(Sync, LocksAreRecursiveAndExclude)
{
    static SyncLock* lock;
    static int counter;
    lock = sync_lock_create();
    counter = 0;
    sync_lock_enter(lock);
    sync_lock_enter(lock);  // the same thread enters again
    sync_lock_leave(lock);
    sync_lock_leave(lock);

    auto add = [](void*) {
        for (int i = 0; i < 10000; i++) {
            sync_lock_enter(lock);
            counter++;
            sync_lock_leave(lock);
        }
        return 0;
    };
    SyncThread* a = sync_thread_start(add, nullptr, 4096);
    SyncThread* b = sync_thread_start(add, nullptr, 4096);
    sync_thread_join(a);
    sync_thread_join(b);
    EXPECT_EQ(counter, 20000);
    sync_lock_destroy(lock);
}

// ---- Virtual time ----

TEST(SyncVirtual, TheClockJumpsFromDeadlineToDeadlineAndTiesGoInTheOrderTheWaitsBegan)
{
    auto real_start = std::chrono::steady_clock::now();
    sync_virtual_begin();
    EXPECT_EQ(sync_time_ms(), 0u);
    static std::string log;  // only the thread whose turn it is writes
    log.clear();
    struct Ticker {
        uint32_t period;
        int ticks;
    };
    static Ticker fast = {30, 5}, slow = {50, 3};
    auto tick = [](void* arg) {
        Ticker* t = static_cast<Ticker*>(arg);
        for (int i = 0; i < t->ticks; i++) {
            sync_sleep_ms(t->period);
            log += std::to_string(t->period) + "@" + std::to_string(sync_time_ms()) + " ";
        }
        return 0;
    };
    SyncThread* a = sync_thread_start(tick, &fast, 4096);
    SyncThread* b = sync_thread_start(tick, &slow, 4096);
    sync_sleep_ms(1000);
    EXPECT_EQ(sync_time_ms(), 1000u);
    sync_thread_join(a);
    sync_thread_join(b);
    sync_virtual_end();
    // At 150 both are due: the slow one began its wait at 100, the fast one at 120.
    EXPECT_EQ(log, "30@30 50@50 30@60 30@90 50@100 30@120 50@150 30@150 ");
    EXPECT_LT(std::chrono::steady_clock::now() - real_start, std::chrono::milliseconds(500));
}

TEST(SyncVirtual, EventsAndLocksHandTheTurnOn)
{
    sync_virtual_begin();
    static SyncEvent* event;
    static SyncLock* lock;
    event = sync_event_create(false);
    lock = sync_lock_create();
    SyncThread* holder = sync_thread_start(
        [](void*) {
            sync_lock_enter(lock);
            sync_sleep_ms(100);  // keeps the lock across a wait
            sync_event_set(event);
            sync_lock_leave(lock);
            return 0;
        },
        nullptr, 4096);
    EXPECT_FALSE(sync_event_wait(event, 40));  // the holder takes the lock meanwhile
    EXPECT_EQ(sync_time_ms(), 40u);
    sync_lock_enter(lock);  // until the holder leaves it
    EXPECT_EQ(sync_time_ms(), 100u);
    EXPECT_TRUE(sync_event_wait(event, 0));
    sync_lock_leave(lock);
    sync_thread_join(holder);

    // A waiter wakes at the time the event is set, and a manual-reset event set twice is one wake.
    sync_event_reset(event);
    SyncThread* waiter = sync_thread_start(
        [](void*) { return sync_event_wait(event, SYNC_INFINITE) ? static_cast<int>(sync_time_ms()) : -1; }, nullptr,
        4096);
    sync_sleep_ms(25);
    sync_event_set(event);
    sync_event_set(event);
    EXPECT_EQ(sync_thread_join(waiter), 125);
    sync_event_destroy(event);
    sync_lock_destroy(lock);
    sync_virtual_end();

    // Real time again.
    uint32_t before = sync_time_ms();
    sync_sleep_ms(20);
    EXPECT_GE(sync_time_ms() - before, 15u);
}

// A thread that polls (zero timeouts) spins on the real clock while time passes; in virtual time
// each poll is a short wait, so the clock moves on and the other threads get their turns.
TEST(SyncVirtual, APollingThreadLetsTheClockMoveOn)
{
    sync_virtual_begin();
    static SyncEvent* event;
    static std::atomic<int> value;  // written by the test while the poller reads it
    static int polls;
    event = sync_event_create(false);
    value = 0;
    polls = 0;
    SyncThread* poller = sync_thread_start(
        [](void*) {
            while (value < 2) {
                sync_event_wait(event, 0);
                polls++;
            }
            return static_cast<int>(sync_time_ms());
        },
        nullptr, 4096);
    sync_sleep_ms(30);
    value = 1;
    sync_sleep_ms(30);
    value = 2;
    EXPECT_EQ(sync_thread_join(poller), 60);
    EXPECT_EQ(polls, 1200);  // 60 ms in polls of 50 us
    sync_event_destroy(event);
    sync_virtual_end();
}

}  // namespace
