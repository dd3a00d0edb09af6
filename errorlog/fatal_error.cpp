// SPDX-License-Identifier: MIT
// FatalError and the date and time texts of its line.

#include "errorlog/fatal_error.h"

#include <string>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/system.h"

namespace {

constexpr const char* kMonthText[12] = {"01", "02", "03", "04", "05", "06",
                                        "07", "08", "09", "10", "11", "12"};

std::string PaddedTwoDigits(int value) {
  return (value < 10 ? "0" : "") + std::to_string(value);
}

// Opens a log file at its end, creating it when it cannot be appended to.
// Other nodes log into the same file at the same moment: a log that one of
// them has just created is appended to, not emptied, and each append holds
// the file's lock until it is closed. A log is never emptied: one that
// cannot be appended to cannot be written at all.
platform::File OpenLog(std::string_view name) {
  platform::File file = platform::FileAppend(name);
  if (file.IsOpen()) return file;
  int error = 0;
  file = platform::FileAppendOrCreate(name, &error);
  if (!file.IsOpen()) platform::RuntimeError(error);
  return file;
}

}  // namespace

std::string DateText() {
  const platform::DateTime now = platform::Now();
  std::string year = std::to_string(now.year).substr(0, 4);
  return std::string(kMonthText[now.month - 1]) + "/" +
         PaddedTwoDigits(now.day) + "/" + year;
}

std::string TimeText() {
  const platform::DateTime now = platform::Now();
  const char* suffix = now.hour < 12 ? "am" : "pm";
  int hour = now.hour % 12;
  if (hour == 0) hour = 12;
  return std::to_string(hour) + ":" + PaddedTwoDigits(now.minute) + " " +
         suffix;
}

void FatalError(std::string_view code) {
  platform::File log = OpenLog("error.log");
  const std::string date = DateText();
  const std::string time = TimeText();
  std::string line =
      "* ERROR " + std::string(code) + " occurred on " + date + " at " + time;
  line.resize(std::min<std::size_t>(line.size(), 255));
  platform::FileWriteLine(log, line);
  platform::FileClose(log);

  platform::File news = OpenLog("news.dat");
  platform::FileWriteLine(news, line);
  platform::FileWriteLine(news, "");
  platform::FileClose(news);

  platform::LocalWrite(line + "\r\n");
  platform::Delay(2000);
  platform::ProgramExit(platform::kExitError);
}
