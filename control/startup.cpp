// The start-up order and the main loop.

#include "control/startup.h"

#include "callerinfo/door_info.h"
#include "control/integrity.h"
#include "doorio/fossil_port.h"
#include "platform/console.h"
#include "platform/system.h"

void RunDoor() {
  IntegritySelfCheck();
  platform::LocalClearScreen();
  LoadDoorInfo();
  platform::LocalClearScreen();
  if (!DoorInfo.LocalMode) {
    FossilInit(DoorInfo.Port);
    FossilSetBaud(DoorInfo.Port, DoorInfo.Baud);
  }
  platform::ProgramExit(0);
}
