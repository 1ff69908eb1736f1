// test_sync.cpp -- threads with tiny requested stacks, manual-reset events, recursive locks, clock
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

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
    SyncThread* waiter = sync_thread_start([](void*) { return sync_event_wait(shared, 10000) ? 1 : 0; },
                                           nullptr, 4096);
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

}  // namespace
