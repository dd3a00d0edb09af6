// SPDX-License-Identifier: MIT
// The keyword, the usage screen and the door info file.

#include "callerinfo/door_info.h"

#include <string>
#include <string_view>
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
    {{"SPIT", "Spitfire's sfdoors.dat",           "sfdoors.dat"},  ConvertSfDoors},
    {{"DOOR", "door.sys",                         "door.sys"},     ConvertDoorSys},
    {{"DR32", "door32.sys",                       "door32.sys"},   ConvertDoor32Sys},
    {{"LOCL", "no drop file: the local keyboard", nullptr},        ConvertLocal},
    {{"WILD", "Wildcat!'s callinfo.bbs",          "callinfo.bbs"}, ConvertCallInfo},
    {{"PCB4", "PCBoard 14.x's pcboard.sys",       "pcboard.sys"},  ConvertPcBoardSys},
};
// clang-format on

// A drop file older than this was hardly written for this visit.
constexpr long long kStaleAfterSeconds = 10 * 60;

// The keyword's row, matched on its first four letters in any case;
// nullptr for none.
const Keyword* FindKeyword(const std::string& given) {
  const std::string keyword = UpperCase(given.substr(0, 4));
  for (const Keyword& row : kKeywords)
    if (keyword == row.named.keyword) return &row;
  return nullptr;
}

// The row of the command line's keyword; nullptr for none.
const Keyword* ChosenKeyword() {
  return FindKeyword(platform::CommandArgument(1));
}

// door!.inf's three fields taken into the record, as a visit takes them.
void TakeDoorInfo(DoorInfoRecord* info, std::string name,
                  const std::string& port, const std::string& baud) {
  info->UserName = std::move(name);
  info->Port = static_cast<std::uint8_t>(ParseNumber(port) & 0xFF);
  info->Baud = static_cast<std::uint16_t>(ParseNumber(baud) & 0xFFFF);
  info->LocalMode = info->Port == 0 || info->Baud == 0;
}

// How old a file is, in words.
std::string AgeText(long long seconds) {
  if (seconds < 0)
    return "dated " + std::to_string(-seconds) + " s ahead of the clock";
  if (seconds < 2 * 60) return std::to_string(seconds) + " s old";
  if (seconds < 2 * 60 * 60) return std::to_string(seconds / 60) + " min old";
  if (seconds < 2 * 24 * 60 * 60)
    return std::to_string(seconds / (60 * 60)) + " h old";
  return std::to_string(seconds / (24 * 60 * 60)) + " days old";
}

// A name as the log quotes it: in double quotes, with a quote or backslash
// after a backslash, so that where it ends is plain whatever it holds (the
// log's writer escapes the bytes that are not printable).
std::string InQuotes(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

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
  // The wait may be long, for a key nobody may press: the start line goes
  // out first.
  platform::SysopLogStarted("");
  platform::LocalReadKey();
  platform::ProgramExit(platform::kExitError);
}

}  // namespace

std::vector<DoorKeyword> DoorKeywords() {
  std::vector<DoorKeyword> keywords;
  for (const Keyword& row : kKeywords) keywords.push_back(row.named);
  return keywords;
}

DropFileFinding ExamineDropFile(const std::string& keyword) {
  DropFileFinding finding;
  const Keyword* row = FindKeyword(keyword);
  if (row == nullptr) return finding;
  finding.keyword = row->named;
  finding.known_keyword = true;
  if (row->named.file == nullptr) {
    // LOCL asks the sysop at the keyboard: nothing to read here.
    finding.found = true;
    finding.gives.LocalMode = true;
    return finding;
  }
  platform::File file = platform::FileOpenRead(row->named.file);
  if (!file.IsOpen()) return finding;
  platform::FileClose(file);
  finding.found = true;
  std::string lines;
  DoorInfoWriteInto(&lines);
  row->convert();
  DoorInfoWriteInto(nullptr);
  // The three CR LF lines the converter wrote.
  std::string fields[3];
  for (std::string& field : fields) {
    const std::size_t end = lines.find("\r\n");
    field = lines.substr(0, end);
    lines.erase(0, end == std::string::npos ? lines.size() : end + 2);
  }
  TakeDoorInfo(&finding.gives, fields[0], fields[1], fields[2]);
  return finding;
}

void LoadDoorInfo() {
  const Keyword* chosen = ChosenKeyword();
  if (chosen == nullptr) ShowUsage(platform::CommandArgument(1));
  chosen->convert();
  ReadDoorInfoFile();
}

std::string DropFileAccount() {
  const Keyword* chosen = ChosenKeyword();
  std::string account =
      DoorInfo.DropFile.empty()
          ? std::string(": no drop file")
          : ": read " + DoorInfo.DropFile + " (" +
                (chosen != nullptr ? chosen->named.reads : "") + "), " +
                AgeText(DoorInfo.DropFileAge);
  account += ": caller " + InQuotes(DoorInfo.UserName) + ", " +
             (DoorInfo.Port != 0 ? "COM" + std::to_string(DoorInfo.Port)
                                 : std::string("no port")) +
             ", " +
             (DoorInfo.Baud != 0 ? std::to_string(DoorInfo.Baud) + " baud"
                                 : std::string("no rate")) +
             (DoorInfo.LocalMode ? ", local" : ", remote");
  if (!DoorInfo.DropFile.empty() && DoorInfo.DropFileAge > kStaleAfterSeconds)
    account += "; " + DoorInfo.DropFile +
               " is older than ten minutes: it may be an earlier caller's "
               "(is the BBS writing another drop-file type, or into another "
               "directory?)";
  return account;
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
  std::string name = ReadRecordField(file, 255);
  const std::string port = ReadRecordField(file, 5);
  const std::string baud = ReadRecordField(file, 5);
  platform::FileClose(file);
  TakeDoorInfo(&DoorInfo, std::move(name), port, baud);
}
