// SPDX-License-Identifier: MIT
// The standard stop on an input/output failure.

#include <string>

#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/files.h"
#include "platform/sysop_log.h"
#include "platform/system.h"

namespace platform {

// What the numbers meant under DOS, as BBS scripts know them.
std::string_view DosErrorMeaning(int number) {
  switch (number) {
    case kFileNotFound:
      return "file not found";
    case kPathNotFound:
      return "path not found";
    case kTooManyOpenFiles:
      return "too many open files";
    case kAccessDenied:
      return "access denied";
    case kInvalidHandle:
      return "invalid file handle";
    case kDiskReadError:
      return "disk read error";
    case kDiskWriteError:
      return "disk write error";
    case kNotEnoughMemory:
      return "not enough memory";
    case kTextStoreReadError:
      return "a paper cannot be read from the text store";
    // A number not listed above still gets a text, so the log line is never left without a
    // meaning.
    default:
      return "input/output failure";
  }
}

// The cause is logged before ProgramExit, which writes the log's end line as its first step and
// does not return. The number also becomes the exit code, which a parent process sees only by its
// low 8 bits.
void RuntimeError(int number) {
  const std::string file = FileLastFailure();
  // When no file name is known, its part and the colon drop out; the working directory helps to
  // place a relative name.
  SysopLogCause("runtime error " + std::to_string(number) + ", " +
                    std::string(DosErrorMeaning(number)) +
                    (file.empty() ? "" : ": " + file) + ", in " +
                    CurrentDirectory(),
                number);
  LocalWrite("Runtime error " + std::to_string(number) + "\r\n");
  ProgramExit(number);
}

}  // namespace platform
