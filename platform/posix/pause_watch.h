// SPDX-License-Identifier: MIT
#pragma once
// The waits of the program's pauses (pause_watch.cpp): poll(2) as two
// epoll sets whose descriptors stay registered from one pause to the next.
//
// An idle door pauses a hundred times a second, and after every pause it
// must know whether the caller's line or the keyboard has a byte. poll(2)
// adds every descriptor to its wait queue and takes it off again on every
// call, a terminal dearest of all; a registered descriptor costs nothing
// until it has something to say. And the line is only looked at once the
// pause is over, rather than watched through it: a caller's key that comes
// in the middle of a pause would otherwise wake the door twice in it.

#include <poll.h>

#include <cstddef>

namespace platform::posix {

/// Makes the two epoll sets, once, as the program starts: the door holds
/// the same descriptors from its first byte to its last. Without them (no
/// descriptor left) the waits are plain poll(2).
void PauseWatchStart();

/// As poll(2) over fds (an entry whose fd is -1 is left out, only POLLIN is
/// asked): waits up to timeout_ms for one of them to be readable, sets the
/// revents of those that are, and returns how many; 0 on time-out, -1 with
/// errno EINTR when a signal ended it. An entry that fired is watched again
/// by the next call that names it. A file that epoll cannot watch (a
/// regular file, /dev/null) is readable at once, as poll(2) says of it.
int PauseWait(pollfd* fds, std::size_t count, int timeout_ms);

/// The same without waiting, over descriptors of their own (a descriptor
/// is named either here or in PauseWait, not in both): which of fds are
/// readable now.
int PauseLook(pollfd* fds, std::size_t count);

/// Drops fd from both: to be called before fd is closed, as a registration
/// outlives the number where another process holds the file.
void PauseWatchForget(int fd);

}  // namespace platform::posix
