// SPDX-License-Identifier: MIT
// The standard stop on an input/output failure.

#include <string>

#include "platform/console.h"
#include "platform/system.h"

namespace platform {

void RuntimeError(int number) {
  LocalWrite("Runtime error " + std::to_string(number) + "\r\n");
  ProgramExit(number);
}

}  // namespace platform
