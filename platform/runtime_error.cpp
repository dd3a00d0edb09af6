// SPDX-License-Identifier: MIT
// The standard stop on an input/output failure.

#include <string>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/sysop_log.h"
#include "platform/system.h"

namespace platform {

namespace {

// What the numbers meant under DOS, as BBS scripts know them.
std::string Meaning(int number) {
  switch (number) {
    case 2:
      return "file not found";
    case 3:
      return "path not found";
    case 4:
      return "too many open files";
    case 5:
      return "access denied";
    case 6:
      return "invalid file handle";
    case 100:
      return "disk read error";
    case 101:
      return "disk write error";
    case 209:
      return "a paper cannot be read from the text store";
    default:
      return "input/output failure";
  }
}

}  // namespace

void RuntimeError(int number) {
  const std::string file = FileLastFailure();
  SysopLogCause("runtime error " + std::to_string(number) + ", " +
                Meaning(number) + (file.empty() ? "" : ": " + file) + ", in " +
                CurrentDirectory());
  LocalWrite("Runtime error " + std::to_string(number) + "\r\n");
  ProgramExit(number);
}

}  // namespace platform
