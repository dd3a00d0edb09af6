// SPDX-License-Identifier: MIT
#pragma once
// What system.cpp does at the process's start beside platform/system.h, for
// its tests.

namespace platform::posix {

/// Opens /dev/null on standard input, output or error where the program was
/// started with one of them closed. Runs as the program starts.
void OpenClosedStandardDescriptors();

}  // namespace platform::posix
