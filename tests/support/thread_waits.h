// SPDX-License-Identifier: MIT
#pragma once
// The waits of a thread of the test binary that links thread_waits.cpp: its
// calls of poll(2) and epoll_wait(2) that may sleep (any time limit but
// zero), counted on their way to the C library. That is what the door's own
// code asks for. The kernel's count of a thread's context switches also has
// in it whatever else put the thread to sleep: a lock of the sanitizer's
// runtime, a page fault waiting on another thread's mapping, the emulator's
// own waits under qemu-user.

#include <functional>

/// How many waits the calling thread has begun so far.
long ThreadWaits();

/// Runs hook once, on the calling thread, just before its next wait begins:
/// what the far end does while the door goes to sleep, with no race
/// against the scheduler.
void BeforeNextWait(std::function<void()> hook);
