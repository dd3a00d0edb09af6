// SPDX-License-Identifier: MIT
// The start-up order and the main loop.

#include "control/startup.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "callerinfo/door_info.h"
#include "control/banner.h"
#include "control/integrity.h"
#include "doorio/door_console.h"
#include "doorio/fossil_port.h"
#include "menus/main_menu.h"
#include "menus/text_color.h"
#include "platform/console.h"
#include "platform/settings.h"
#include "platform/sysop_log.h"
#include "platform/system.h"
#include "texts/text_store.h"

namespace {

// The sysop's setting that ends a visit when the caller's time left, as
// the drop file gives it, runs out. Off (unset) by default.
constexpr std::string_view kTimeLeftSetting = "VOSK11D_TIME_LEFT";

// A time in words: minutes where it is whole minutes.
std::string Duration(std::int32_t seconds) {
  return seconds % 60 == 0 ? std::to_string(seconds / 60) + " min"
                           : std::to_string(seconds) + " s";
}

// Keeps the caller's time left when the sysop has the setting on; what the
// start line says of it (nothing when the setting is off).
std::string KeepTimeLeft() {
  const std::string setting = platform::Setting(kTimeLeftSetting);
  if (setting.empty() || setting == "off") return {};
  const std::string named = std::string(kTimeLeftSetting) + "=" + setting;
  if (setting != "on")
    return "; " + named + " is neither on nor off: no time kept";
  if (DoorInfo.LocalMode)
    return "; " + named + ": no time kept in a local session";
  if (DoorInfo.TimeLeftField.empty())
    return "; " + named + ": the drop file gives no time left, so none is kept";
  if (DoorInfo.TimeLeft == 0)
    return "; " + named + ": " + DoorInfo.TimeLeftField +
           " is no time left that makes sense (0, negative or more than a "
           "day), so none is kept";
  const std::string left =
      Duration(DoorInfo.TimeLeft) + " (" + DoorInfo.TimeLeftField + ")";
  DoorEndVisitAfter(DoorInfo.TimeLeft,
                    "the caller's time is up: " + left + ", " + named);
  return "; the visit ends when the caller's time is up, in " + left;
}

}  // namespace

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
  platform::SysopLogStarted(DropFileAccount() + KeepTimeLeft());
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
