// SPDX-License-Identifier: MIT
#pragma once
// What the rest of the Linux platform needs of the FOSSIL driver
// (driver.cpp) beside its calls in platform/fossil.h.

#include <poll.h>

#include <cstddef>

namespace platform::posix {

/// True once a line on standard input and output has been opened (remote
/// mode over stdio), and for the rest of the run: the local echo and local
/// status lines are dropped, and the local keyboard never has a key. It
/// stays true after the line's release, since the terminal is still the
/// caller's: the closing status lines must not reach the caller either.
bool StdioLineOpen();

/// True while a line is open (function 04h answered 1954h, and no 05h since):
/// the door is in remote mode. A local keyboard at end of file, or gone, is
/// then no key rather than the end of the program, and a hang-up is left to
/// the driver, which reports it as a lost carrier.
bool DriverLineOpen();

/// The descriptors of the open lines that may be looked at once a pause is
/// over, into fds (at most max of them; -1 for a line that may not): one
/// look over them stands for the probe after the pause. The lines must not
/// change before DriverPauseEnd.
std::size_t DriverPauseWatch(pollfd* fds, std::size_t max);

/// After the look: each line whose descriptor in fds is still there (it
/// was not found readable) is as good as probed.
void DriverPauseEnd(const pollfd* fds, std::size_t count);

/// Writes out what the driver's transmit buffer holds.
void DriverFlush();

/// Releases every open line and restores its terminal settings.
void DriverReleaseAll();

}  // namespace platform::posix
