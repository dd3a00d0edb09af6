// SPDX-License-Identifier: MIT
#pragma once
// DOS error numbers for failed system calls, shared by the files (files.cpp)
// and the Linux console, which report the same failures the same way.

namespace platform {

/// The DOS error number for the errno value of a failed open.
int DosOpenError(int errno_value);

}  // namespace platform
