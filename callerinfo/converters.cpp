// SPDX-License-Identifier: MIT
// The six drop-file converters.

#include "callerinfo/converters.h"

#include <string>

#include "callerinfo/door_info.h"
#include "callerinfo/read_rules.h"
#include "errorlog/fatal_error.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/fossil.h"
#include "platform/sysop_log.h"
#include "platform/system.h"

namespace {

struct BaudCode {
  const char* code;
  const char* baud;
};

// clang-format off
// callinfo.bbs: the code is a number.
constexpr BaudCode kCallInfoBauds[] = {
    {"0", "2400"},
    {"1",  "300"},
    {"2", "1200"},
    {"3", "9600"},
    {"4", "19200"},
    {"5",    "0"},  // local use
    {"6", "38400"},
    {"7", "57600"},
};

// pcboard.sys: two characters, compared exactly.
constexpr BaudCode kPcBoardBauds[] = {
    {"Lo",    "0"},  // local use
    {"30",  "300"},
    {"12", "1200"},
    {"24", "2400"},
    {"48", "4800"},
    {"19", "19200"},
    {"38", "38400"},
    {"57", "57600"},
    {"96", "9600"},
};
// clang-format on

platform::File OpenDropFile(std::string_view name, std::string_view code) {
  platform::File file = platform::FileOpenRead(name);
  if (!file.IsOpen()) {
    platform::SysopLogCause("drop file " + std::string(name) +
                            " not found in " + platform::CurrentDirectory() +
                            " (ERROR " + std::string(code) + ")");
    FatalError(code);
  }
  DoorInfo.DropFile = platform::FileName(file);
  DoorInfo.DropFileAge = platform::FileAgeSeconds(file);
  return file;
}

// The seconds that a time-left field of the given unit (1 for seconds, 60
// for minutes) gives; 0 for one that makes no sense.
std::int32_t TimeLeftSeconds(const std::string& field, std::int32_t unit) {
  const std::int32_t number = ParseNumber(field);
  if (number <= 0 || number > kLongestTimeLeft / unit) return 0;
  return number * unit;
}

// A field as the sysop log quotes it.
std::string Quoted(std::string_view what, const std::string& field) {
  return std::string(what) + " \"" + field + "\"";
}

// Reads and passes over count lines.
void SkipLines(platform::File file, int count, std::size_t max_length) {
  for (int i = 0; i < count; ++i) ReadLineField(file, max_length);
}

// The fourth character of a "COM2" field, or empty text.
std::string FourthCharacter(const std::string& field) {
  return field.size() >= 4 ? field.substr(3, 1) : std::string();
}

// The characters from position first (counted from 1), as many as exist.
std::string Characters(const std::string& text, std::size_t first,
                       std::size_t length) {
  if (first > text.size()) return {};
  return text.substr(first - 1, length);
}

// A line of nothing but blanks, or of nothing.
bool IsBlank(const std::string& text) {
  return text.find_first_not_of(' ') == std::string::npos;
}

// A descriptor number as a drop file writes it: -1 (none) for anything
// that is not a number of zero or more.
int DescriptorNumber(const std::string& text) {
  const std::int32_t number = ParseNumber(text);
  // ParseNumber gives 0 for what is no number too: a 0 is only zeros.
  const bool zeros = text.find('0') != std::string::npos &&
                     text.find_first_not_of(" +-0") == std::string::npos;
  if (number < 0 || (number == 0 && !zeros)) return -1;
  return number;
}

}  // namespace

namespace {

// Where door!.inf's lines go in place of the file, while it is set.
std::string* door_info_target = nullptr;

}  // namespace

void DoorInfoWriteInto(std::string* lines) { door_info_target = lines; }

void WriteDoorInfoFile(std::string_view name, std::string_view port,
                       std::string_view baud) {
  // Nodes that share a directory start at the same moment: each one's file
  // appears whole, so none reads another's half-written.
  const std::string lines = std::string(name) + "\r\n" + std::string(port) +
                            "\r\n" + std::string(baud) + "\r\n";
  if (door_info_target != nullptr) {
    *door_info_target = lines;
    return;
  }
  if (const int error = platform::FileReplace("door!.inf", lines))
    platform::RuntimeError(error);
}

void ConvertCallInfo() {
  platform::File file = OpenDropFile("callinfo.bbs", "04");
  const std::string name = ReadLineField(file, 255);
  const std::string code_text = ReadLineField(file, 5);
  SkipLines(file, 26, 5);  // lines 3 to 28
  const std::string port_line = ReadLineField(file, 5);
  platform::FileClose(file);

  const std::string code = std::to_string(ParseNumber(code_text) & 0xFF);
  std::string baud = code_text;
  for (const BaudCode& row : kCallInfoBauds)
    if (code == row.code) baud = row.baud;
  WriteDoorInfoFile(name, FourthCharacter(port_line), baud);
}

void ConvertSfDoors() {
  platform::File file = OpenDropFile("sfdoors.dat", "001");
  SkipLines(file, 1, 255);
  const std::string name = ReadLineField(file, 255);
  SkipLines(file, 2, 5);  // lines 3 and 4
  const std::string baud = ReadLineField(file, 5);
  const std::string port = ReadLineField(file, 5);
  platform::FileClose(file);
  WriteDoorInfoFile(name, port, baud);
}

void ConvertDoorSys() {
  platform::File file = OpenDropFile("door.sys", "002");
  const std::string port_line = ReadLineField(file, 5);
  SkipLines(file, 3, 5);  // lines 2 to 4
  const std::string baud = ReadLineField(file, 5);
  SkipLines(file, 4, 255);  // lines 6 to 9
  const std::string name = ReadLineField(file, 255);
  SkipLines(file, 7, 255);  // lines 11 to 17
  const std::string seconds = ReadLineField(file, 10);
  const std::string minutes = ReadLineField(file, 10);
  platform::FileClose(file);
  DoorInfo.TimeLeft = TimeLeftSeconds(seconds, 1);
  if (DoorInfo.TimeLeft == 0) DoorInfo.TimeLeft = TimeLeftSeconds(minutes, 60);
  DoorInfo.TimeLeftField = Quoted("line 18", seconds) + ", " +
                           Quoted("line 19", minutes) + " of " +
                           DoorInfo.DropFile;
  WriteDoorInfoFile(name, FourthCharacter(port_line), baud);
}

void ConvertDoor32Sys() {
  platform::File file = OpenDropFile("door32.sys", "004");
  SkipLines(file, 1, 5);  // line 1, the comm type: a hint the driver weighs
  const std::string handle = ReadLineField(file, 10);
  const std::string baud = ReadLineField(file, 5);
  SkipLines(file, 2, 255);  // lines 4 and 5
  const std::string real_name = ReadLineField(file, 255);
  const std::string alias = ReadLineField(file, 255);
  SkipLines(file, 1, 255);  // line 8
  const std::string minutes = ReadLineField(file, 10);
  platform::FileClose(file);
  DoorInfo.TimeLeft = TimeLeftSeconds(minutes, 60);
  DoorInfo.TimeLeftField =
      Quoted("line 9", minutes) + " of " + DoorInfo.DropFile;
  platform::FossilDropFileHandle(DescriptorNumber(handle));
  WriteDoorInfoFile(IsBlank(real_name) ? alias : real_name,
                    ParseNumber(baud) == 0 ? "0" : "1", baud);
}

void ConvertPcBoardSys() {
  platform::File file = OpenDropFile("pcboard.sys", "003");
  const std::string record = ReadRecordField(file, 255);
  platform::FileClose(file);

  const std::string code = Characters(record, 14, 2);
  std::string baud = code;
  for (const BaudCode& row : kPcBoardBauds)
    if (code == row.code) baud = row.baud;
  WriteDoorInfoFile(Characters(record, 85, 25), Characters(record, 126, 1),
                    baud);
}

void ConvertLocal() {
  platform::LocalWrite("\r\n");
  platform::LocalWrite("Door game in LOCAL mode...\r\n");
  platform::LocalWrite("Enter YOUR NAME> ");
  const std::string name = platform::LocalReadLine(126);
  WriteDoorInfoFile(name, "0", "0");
}
