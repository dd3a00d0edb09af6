// SPDX-License-Identifier: MIT
// The keyword, the usage screen and the door info file.

#include "callerinfo/door_info.h"

#include <string>
#include <vector>

#include "callerinfo/converters.h"
#include "callerinfo/read_rules.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/sysop_log.h"
#include "platform/system.h"

DoorInfoRecord DoorInfo;

namespace {

struct Keyword {
  DoorKeyword named;
  void (*convert)();
};

// clang-format off
// Compared in this order; the first that matches runs.
constexpr Keyword kKeywords[] = {
    {{"SPIT", "Spitfire's sfdoors.dat"},           ConvertSfDoors},
    {{"DOOR", "door.sys"},                         ConvertDoorSys},
    {{"DR32", "door32.sys"},                       ConvertDoor32Sys},
    {{"LOCL", "no drop file: the local keyboard"}, ConvertLocal},
    {{"WILD", "Wildcat!'s callinfo.bbs"},          ConvertCallInfo},
    {{"PCB4", "PCBoard 14.x's pcboard.sys"},       ConvertPcBoardSys},
};
// clang-format on

[[noreturn]] void ShowUsage(const std::string& given) {
  platform::SysopLogCause(
      (given.empty() ? std::string("no keyword given")
                     : "unknown keyword: the BBS passed `" + given + "`") +
      " (DOOR, DR32, WILD, SPIT, PCB4 or LOCL)");
  platform::LocalClearScreen();
  platform::LocalWrite(
      "Quorvane * Federalist Papers\r\n"
      "Vosk v1.1d Interface Program\r\n"
      "\r\n"
      "Valid command line entries are:\r\n"
      "\r\n"
      "vosk11d WILD     - for Wildcat! callinfo.bbs\r\n"
      "vosk11d SPIT     - for Spitfire sfdoors.dat\r\n"
      "vosk11d PCB4     - for PCBoard 14.x pcboard.sys\r\n"
      "vosk11d DOOR     - for door.sys\r\n"
      "vosk11d LOCL     - for local/non-modem use\r\n"
      "\r\n"
      "This program requires a fossil(such as BNU) for\r\n"
      "modem use and the maximum baud rate supported is 57,600\r\n"
      "\r\n"
      "Memory: the door needs less than 128k to run. When\r\n"
      "EMS (expanded memory) is available, the paper texts\r\n"
      "are kept there and the door itself uses about 64k\r\n"
      "of conventional memory.\r\n"
      "\r\n"
      "           [Press Any Key To Continue]\r\n");
  platform::LocalReadKey();
  platform::ProgramExit(platform::kExitError);
}

}  // namespace

std::vector<DoorKeyword> DoorKeywords() {
  std::vector<DoorKeyword> keywords;
  for (const Keyword& row : kKeywords) keywords.push_back(row.named);
  return keywords;
}

void LoadDoorInfo() {
  const std::string keyword =
      UpperCase(platform::CommandArgument(1).substr(0, 4));
  const Keyword* chosen = nullptr;
  for (const Keyword& row : kKeywords) {
    if (keyword == row.named.keyword) {
      chosen = &row;
      break;
    }
  }
  if (chosen == nullptr) ShowUsage(platform::CommandArgument(1));
  chosen->convert();
  ReadDoorInfoFile();
}

void ReadDoorInfoFile() {
  platform::File file = platform::FileOpenRead("door!.inf");
  if (!file.IsOpen()) {
    platform::SysopLogCause("door!.inf was written but cannot be read: " +
                            platform::FileLastFailure());
    platform::ProgramExit(platform::kExitError);
  }
  // The file is ours, written with CR LF: a line feed in it is part of the
  // name (a PCBoard name field may hold one), never a line end, so the
  // port and rate come back as they were written whatever the name holds.
  DoorInfo.UserName = ReadRecordField(file, 255);
  const std::string port = ReadRecordField(file, 5);
  const std::string baud = ReadRecordField(file, 5);
  platform::FileClose(file);
  DoorInfo.Port = static_cast<std::uint8_t>(ParseNumber(port) & 0xFF);
  DoorInfo.Baud = static_cast<std::uint16_t>(ParseNumber(baud) & 0xFFFF);
  DoorInfo.LocalMode = DoorInfo.Port == 0 || DoorInfo.Baud == 0;
}
