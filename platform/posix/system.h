// SPDX-License-Identifier: MIT
#pragma once
// What system.cpp does at the process's start beside platform/system.h, for
// its tests.

#include <cstdint>

#include "platform/system.h"

namespace platform::posix {

/// The local date and time of a moment, in seconds since 1970 UTC; Now()
/// is that of the clock.
DateTime LocalDateTime(std::int64_t seconds);

/// Opens /dev/null on standard input, output or error where the program was
/// started with one of them closed. Runs as the program starts.
void OpenClosedStandardDescriptors();

}  // namespace platform::posix
