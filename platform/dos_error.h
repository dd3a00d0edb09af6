// SPDX-License-Identifier: MIT
#pragma once
// The numbers a failure has under DOS and its run-time library: a failed
// open (2 to 6), read or write (100, 101), the memory the door cannot have
// (203) and a paper the text store cannot give (209). "Runtime error N" on
// the local screen and the exit code N carry them, as BBS scripts know them.

#include <string_view>

namespace platform {

enum DosError : int {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kDiskReadError = 100,
  kDiskWriteError = 101,
  kNotEnoughMemory = 203,
  kTextStoreReadError = 209,
};

/// The DOS error number for the errno value of a failed open.
DosError DosOpenError(int errno_value);

/// What the number means, in the sysop log's words; "input/output failure"
/// for a number without a meaning of its own.
std::string_view DosErrorMeaning(int number);

}  // namespace platform
