// SPDX-License-Identifier: MIT
#pragma once
// What the program's end needs of the sysop log (sysop_log_posix.cpp) beside
// platform/sysop_log.h.

namespace platform::posix {

/// Writes the end line: the exit code, and the cause given, if any.
void SysopLogEnd(int code);

}  // namespace platform::posix
