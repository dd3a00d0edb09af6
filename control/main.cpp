// SPDX-License-Identifier: MIT
// vosk11d: the Federalist Papers as a BBS door.

#include <new>

#include "control/options.h"
#include "control/startup.h"
#include "platform/system.h"

int main(int argc, char** argv) {
  platform::SetCommandLine(argc, argv);
  try {
    AnswerOptions();
    RunDoor();
  } catch (const std::bad_alloc&) {
    // Memory the machine will not give ends the door as DOS ended a
    // program whose heap ran out, never as a crash.
    platform::RuntimeError(platform::kNotEnoughMemory);
  }
}
