// SPDX-License-Identifier: MIT
#pragma once
// What system_posix.cpp does at the process's start beside platform/system.h,
// for its tests.

#include <cstdint>
#include <string>

#include "platform/system.h"

namespace platform::posix {

/// The local date and time of a moment, in seconds since 1970 UTC; Now()
/// is that of the clock.
DateTime LocalDateTime(std::int64_t seconds);

/// The monotonic clock, in microseconds: every wait and time limit of the
/// platform is measured by it.
std::int64_t MonotonicUs();

/// Opens /dev/null on standard input, output or error where the program was
/// started with one of them closed. Runs as the program starts.
void OpenClosedStandardDescriptors();

/// Moves a descriptor the door opens for its own use (the signal wake-up
/// pipe, the sysop's terminal) well above the numbers a BBS hands a door
/// (fd:N), close-on-exec, and remembers it as the door's own; returns its
/// new number, or fd itself when it cannot be moved.
int KeepAsOwnDescriptor(int fd);

/// True when fd is one of those: never the caller's line.
bool IsOwnDescriptor(int fd);

/// The program's own file, looked for anew (platform::SelfPath keeps the
/// first answer): /proc/self/exe, else the name it was started by.
std::string FindSelfPath();

}  // namespace platform::posix
