// SPDX-License-Identifier: MIT
#pragma once
// What the rest of the Linux platform needs of the local output
// (local_output.cpp) beside platform/console.h.

namespace platform::posix {

/// Writes out the local output held so far. The output is held until the
/// program waits (a key read, Delay) or ends, not written per byte.
void LocalOutputFlush();

/// True once the local screen, with no line open the only one, has taken
/// nothing for as long as a line may: its user has gone.
bool LocalOutputStalled();

/// The last of the local output, as the program ends: what is held, then,
/// on the sysop's own terminal, the colours reset and the cursor put on a
/// fresh line.
void LocalOutputEnd();

}  // namespace platform::posix
