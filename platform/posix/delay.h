// SPDX-License-Identifier: MIT
#pragma once
// The program's delays (delay.cpp): Delay() of platform/console.h, the
// 10 ms between two key polls of an idle door, and the one epoll set it
// sleeps on.
//
// An idle door delays a hundred times a second, and after every delay it
// must know whether the caller's line or the keyboard has a byte. The set
// holds the signal pipe, the keyboard and the lines, registered from one
// delay to the next (poll(2) would add every descriptor to its wait queue
// and take it off again at each call, a terminal dearest of all), so a
// delay in which nothing happens is one system call: the wait, which also
// says that nothing came. The key test and the status request after it
// then need not ask again.

#include <cstddef>

namespace platform::posix {

/// Makes the epoll sets, once, as the program starts: the door holds the
/// same descriptors from its first byte to its last. Without it (no
/// descriptor left) a delay sleeps on poll(2).
void DelayWatchStart();

/// A set of its own for a process forked from one that has delayed: the
/// kernel's set is shared across a fork while the registrations the watch
/// keeps are copied, so what one process registered would end the other's
/// delays. The door never forks; the tests' children call it.
void DelayWatchStartAnew();

/// The two sets a delay may sleep on, each holding its registrations from
/// one delay to the next: the usual one with the lines, and one with the
/// signal pipe and the keyboard alone, for the delay right after output,
/// which leaves the lines to the status request after it.
enum class WatchSet { kWithLines, kWithoutLines };

/// Sleeps up to timeout_ms on set, holding fds (an entry of -1 is left out),
/// ending as soon as one of them is readable, has hung up, or a signal comes.
/// True when the whole time passed without any of that; quiet[i] then says
/// whether fds[i] was watched all along (a file that epoll cannot watch, a
/// regular file or /dev/null, is readable at any time, as poll(2) says).
/// On false, quiet[] is all false.
bool DelayWatchSleep(WatchSet set, const int* fds, std::size_t count,
                     int timeout_ms, bool* quiet);

/// Drops fd from the sets: to be called before fd is closed or given up, as
/// a registration outlives the number where another process holds the file.
void DelayWatchForget(int fd);

}  // namespace platform::posix
