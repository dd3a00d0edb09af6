// SPDX-License-Identifier: MIT
#pragma once
// What the rest of the Linux platform needs of the FOSSIL driver
// (driver.cpp) beside its calls in platform/fossil.h.

#include <cstddef>

namespace platform::posix {

/// True once a line on standard input and output has been opened (remote
/// mode over stdio), and for the rest of the run: the local echo and local
/// status lines are dropped, and the local keyboard never has a key. It
/// stays true after the line's release, since the terminal is still the
/// caller's: the closing status lines must not reach the caller either.
bool StdioLineOpen();

/// True once a line on standard input has been opened (stdio, fd:0, a
/// device that is the same terminal), and for the rest of the run: the
/// local keyboard is the caller's and never has a key.
bool KeyboardLineOpen();

/// True while a line is open (function 04h answered 1954h, and no 05h since):
/// the door is in remote mode. A local keyboard at end of file, or gone, is
/// then no key rather than the end of the program, and a hang-up is left to
/// the driver, which reports it as a lost carrier.
bool DriverLineOpen();

/// True once any line has been opened, and for the rest of the run: the
/// door is in remote mode, and the local screen is a copy of what the
/// caller got.
bool DriverLineWasOpened();

/// The descriptors of the open lines that a delay watches, into fds (at
/// most max of them; -1 for a line that is probed anyway): a delay that
/// saw none of them readable stands for the probe after it. The lines must
/// not change before DriverQuietThroughDelay.
std::size_t DriverDelayWatch(int* fds, std::size_t max);

/// After the delay: each line whose quiet[] is true is as good as probed.
void DriverQuietThroughDelay(const bool* quiet, std::size_t count);

/// Looks at every open line now (as at the first status request after a
/// delay): true when one of them has lost its carrier.
bool DriverCarrierLost();

/// Writes out what the driver's transmit buffers hold; true when a line had
/// bytes to write.
bool DriverFlush();

/// Releases every open line and restores its terminal settings.
void DriverReleaseAll();

/// The driver as the program starts it: no line was ever opened. The door
/// never forks; a test's forked child calls it, so that what its parent's
/// lines did does not count as its own.
void DriverStartAnew();

}  // namespace platform::posix
