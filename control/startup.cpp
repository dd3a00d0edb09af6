// SPDX-License-Identifier: MIT
// The start-up order and the main loop.

#include "control/startup.h"

#include "callerinfo/door_info.h"
#include "control/banner.h"
#include "control/integrity.h"
#include "doorio/fossil_port.h"
#include "menus/main_menu.h"
#include "menus/text_color.h"
#include "platform/console.h"
#include "platform/settings.h"
#include "platform/sysop_log.h"
#include "platform/system.h"
#include "texts/text_store.h"

void RunDoor() {
  const std::string keyword = platform::CommandArgument(1);
  // Held until the drop file has been read, so that it can say what the
  // file gave.
  platform::SysopLogStart(
      "start: " +
      (keyword.empty() ? std::string("no keyword") : "keyword " + keyword) +
      ", in " + platform::CurrentDirectory());
  for (const std::string& problem : platform::Settings().problems)
    platform::SysopLog(problem);
  IntegritySelfCheck();
  TextStoreInit();
  platform::LocalClearScreen();
  LoadDoorInfo();
  platform::SysopLogStarted(DropFileAccount());
  platform::LocalClearScreen();
  if (!DoorInfo.LocalMode) {
    FossilInit(DoorInfo.Port);
    FossilSetBaud(DoorInfo.Port, DoorInfo.Baud);
  }
  BannerAndAnsiCheck();
  SelectTextColor();
  // The only way out of the loop is X, through ExitToBbs.
  for (;;) MenuDispatch(MainMenu());
}
