// SPDX-License-Identifier: MIT
// The greeting with the ANSI check, and the farewell.

#include "control/banner.h"

#include <string>

#include "callerinfo/door_info.h"
#include "doorio/door_console.h"
#include "doorio/fossil_port.h"
#include "platform/console.h"
#include "platform/sysop_log.h"
#include "platform/system.h"

namespace {

// The only answers to the ANSI question that refuse; anything else, Enter
// included, is the default yes of "[Y/n]".
constexpr std::string_view kAnsiRefusals = "Nn";

// Milliseconds the last text stays up before the port is released or the program ends.
constexpr int kGoodbyeMs = 3000;
constexpr std::size_t kTextLimit = 255;

}  // namespace

void BannerAndAnsiCheck() {
  platform::LocalReopenOnStdout();
  const std::uint16_t baud = DoorInfo.Baud;
  const std::uint8_t port = DoorInfo.Port;

  DoorWrite(baud, port, "\r\n\r\nQuorvane * Federalist Papers");
  DoorWrite(baud, port, "\r\nVosk v1.1d Interface Program");
  DoorWrite(baud, port, "\r\n\r\n");
  DoorWrite(baud, port, "\r\n\r\n");
  // Bright red, white and blue by ANSI colour codes; a terminal that does not understand them
  // shows no colours, which is what the question asks about.
  DoorWrite(baud, port,
            "\033[1;31m RED \033[1;37m WHITE \033[1;34m BLUE\r\n\r\n");
  DoorWrite(baud, port, "\033[1;33mAre the above words displayed in their");
  DoorWrite(baud, port, " respective colors (ANSI?) [Y/n] ");

  const char answer = DoorReadKey(baud, port);
  // The view covers two characters without a terminating NUL, so a NUL answer is not found and
  // counts as yes.
  if (kAnsiRefusals.find(answer) == std::string_view::npos) return;

  DoorWrite(baud, port, "\r\n\r\nSorry, Quorvane requires ANSI!\r\n");
  DoorWrite(baud, port, "Taking you back to the BBS...\r\n");
  // Waits while the port is still open, so the caller can read the refusal before the release.
  platform::Delay(kGoodbyeMs);
  // A local visit has no port to release, and the extra line belongs to the release messages.
  if (!DoorInfo.LocalMode) {
    FossilDeinit(port);
    platform::LocalWrite("\r\n");
  }
  // The cause has to be logged first, since ProgramExit does not come back.
  platform::SysopLogCause("the caller's terminal shows no ANSI colour",
                          platform::kExitNormal);
  platform::ProgramExit(platform::kExitNormal);
}

void ExitScreen(std::uint16_t baud, std::uint8_t port, std::string_view title) {
  DoorClearScreen(baud, port);
  DoorGotoXY(baud, port, 17, 10);
  DoorWrite(baud, port, "Thank you for spending your time with");
  DoorGotoXY(baud, port, 20, 12);
  // The prefix takes 11 characters, leaving 244 for the title.
  DoorWrite(baud, port,
            ("Quorvane * " + std::string(title)).substr(0, kTextLimit));
  platform::Delay(kGoodbyeMs);
}

void ExitToBbs() {
  ExitScreen(DoorInfo.Baud, DoorInfo.Port, "Federalist Papers");
  if (!DoorInfo.LocalMode) {
    FossilDeinit(DoorInfo.Port);
    platform::LocalWrite("\r\n");
    // An octal escape takes at most three digits, so this is byte 16 followed by the word ComPort.
    platform::LocalWrite("\020ComPort De-initialized\r\n");
  }
  platform::SysopLogCause("the caller left (X)", platform::kExitNormal);
  platform::ProgramExit(platform::kExitNormal);
}
