// linux_host.h -- services of the platform's contract that only the Linux host offers: for the
// platform's own Linux files, its Linux tests and strtool (a Linux tool); nothing else above the
// platform includes it
#pragma once
#include <cstdint>

#include "platform/proc.h"

// Waits at most ms for the program to end. One that has not ended by then is killed and reaped,
// and *timed_out is set. False when it did not end by itself or proc is not a started program.
bool proc_wait_within(ProcId proc, uint32_t ms, int* exit_code, bool* timed_out);

// Descriptors that the message wait also wakes for (the session bus's connection): ready(fd,
// data) runs on this thread, from inside ui_wait_message, ui_get_message or ui_peek_message,
// whenever fd can be read, or also written when write is set. Watching a descriptor again
// replaces what was asked for it.
typedef void (*UiDescriptorReady)(int fd, void* data);
void ui_watch_descriptor(int fd, bool write, UiDescriptorReady ready, void* data);
void ui_unwatch_descriptor(int fd);

// For tests: reads the mount table from a file in the kernel's mountinfo form from now on (null:
// the host's own), then reloads.
void drive_use_mount_table(const char* mount_table_file);

// ---- Virtual time (its turns wait on POSIX threads; the Windows host has none yet) ----
// Real time is every program's default. sync_virtual_begin, called before the engine starts,
// puts the calling thread and every thread it (or they) start from then on into virtual time:
// the clock starts at 0 and moves only when all of them wait in the sync_ services, and then
// jumps to the earliest deadline. Nothing sleeps in real time, and the threads take turns in a
// fixed order, so the same inputs give the same run on any machine and under any load. Only those
// threads may use the services meanwhile.
void sync_virtual_begin();
// Back to real time, on the thread that began it, once every thread started in it has ended.
void sync_virtual_end();
