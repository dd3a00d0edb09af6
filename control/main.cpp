// SPDX-License-Identifier: MIT
// vosk11d: the Federalist Papers as a BBS door.

#include "control/startup.h"
#include "platform/system.h"

int main(int argc, char** argv) {
  platform::SetCommandLine(argc, argv);
  RunDoor();
}
