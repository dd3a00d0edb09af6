// The start-up order and the main loop.

#include "control/startup.h"

#include "control/integrity.h"
#include "platform/console.h"
#include "platform/system.h"

void RunDoor(int argc, char** argv) {
  (void)argc;
  (void)argv;
  IntegritySelfCheck();
  platform::LocalClearScreen();
  platform::LocalClearScreen();
  platform::ProgramExit(0);
}
