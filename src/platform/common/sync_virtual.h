// sync_virtual.h -- the virtual clock behind the sync_ services, for the platform layer's own files
//
// In virtual time the threads that use the services take turns: one runs, the others wait for
// their turn. A thread gives up its turn only inside a wait of the services; when no thread can
// run, the clock jumps to the earliest deadline. Every choice of who runs next follows a fixed
// order, so a run does the same thing on any machine and under any load.
#pragma once

#include <cstdint>

constexpr uint64_t VIRTUAL_FOREVER = UINT64_MAX;
// What a wait with a zero timeout costs on the virtual clock. On the real clock a thread that
// polls spins, and time passes while it does; here the clock would stand still, so each poll
// is a short wait: other threads take their turns, the clock moves on, and a thread that keeps
// polling for another one's work gets it at the time the other would have done it.
constexpr uint64_t VIRTUAL_POLL_NS = 50000;

struct VirtualThread;

// True when the calling thread takes turns (virtual time is on and the thread is one of its own).
bool virtual_here();
// The virtual clock in nanoseconds since virtual time began.
uint64_t virtual_now_ns();

// A thread about to be started: it waits for its first turn in virtual_thread_enter. Called by the
// starting thread, so that threads join the turns in the order they are started.
VirtualThread* virtual_thread_add();
// The added thread could not be started after all.
void virtual_thread_drop(VirtualThread* thread);
// First thing on the new thread: waits for its turn.
void virtual_thread_enter(VirtualThread* thread);
// Last thing on the thread: gives up its turn for good.
void virtual_thread_leave();

// Gives up the turn until object is signalled or timeout_ns has passed on the virtual clock
// (VIRTUAL_FOREVER: no time limit; object null: only the time). True when signalled.
bool virtual_wait(const void* object, uint64_t timeout_ns);
// Makes every thread waiting on object ready to run, in the order they began to wait; the caller
// keeps its turn.
void virtual_signal(const void* object);

// An action of the clock itself (the virtual sound device's periods): run when the clock reaches
// at_ns, while no thread runs; it returns the time of its next run. One action at a time; a null
// action removes it. The action must not call the sync_ services.
typedef uint64_t (*VirtualAction)(void* context, uint64_t now_ns);
void virtual_set_action(VirtualAction action, void* context, uint64_t at_ns);
