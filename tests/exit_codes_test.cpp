// SPDX-License-Identifier: MIT
// The README's table of exit codes, held against the codes the program
// ends with: a code added, changed or left out on one side fails here.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/dos_error.h"
#include "platform/system.h"

namespace {

// The rows of the README's "Exit codes:" table: the code (a number, or N
// for the runtime errors) and its text, continuation lines joined by one
// blank.
std::map<std::string, std::string> ReadmeExitCodes() {
  std::ifstream readme(std::string(VOSK_SOURCE_DIR) + "/README.md");
  std::map<std::string, std::string> rows;
  bool in_table = false;
  std::string code;
  for (std::string line; std::getline(readme, line);) {
    if (line == "Exit codes:") {
      in_table = true;
      continue;
    }
    if (!in_table) continue;
    if (line.empty() && code.empty()) continue;  // before the first row
    if (!line.starts_with("    ")) break;
    std::istringstream words(line);
    std::string word;
    if (line[4] != ' ') {  // a new row
      words >> code;
      rows[code];
    }
    while (words >> word) {
      std::string& text = rows[code];
      if (!text.empty()) text += ' ';
      text += word;
    }
  }
  return rows;
}

TEST(ExitCodesTest, TheReadmesTableHasARowForEachExitCode) {
  struct Case {
    const char* code;
    int value;
    const char* says;
  };
  // clang-format off
  const Case cases[] = {
    {"0",   platform::kExitNormal,           "the caller left"},
    {"1",   platform::kExitError,            "the caller hung up"},
    {"2",   platform::kExitStoreDamaged,     "the text store is damaged"},
    {"209", platform::kExitPaperUnreadable,  "a paper cannot be read"},
    {"255", platform::kExitCtrlBreak,        "Ctrl-C at the local keyboard"},
  };
  // clang-format on
  const std::map<std::string, std::string> rows = ReadmeExitCodes();
  ASSERT_EQ(rows.size(), std::size(cases) + 1) << "the rows, and N";
  for (const Case& c : cases) {
    EXPECT_EQ(std::to_string(c.value), c.code);
    ASSERT_TRUE(rows.contains(c.code)) << c.code;
    EXPECT_NE(rows.at(c.code).find(c.says), std::string::npos)
        << c.code << ": " << rows.at(c.code);
  }
}

TEST(ExitCodesTest, TheReadmesRuntimeErrorsAreTheDosErrorNumbers) {
  struct Case {
    int value;
    const char* says;
  };
  // clang-format off
  const Case cases[] = {
    {platform::kDiskReadError,    "could not be read (100)"},
    {platform::kDiskWriteError,   "or written (101)"},
    {platform::kFileNotFound,     "(2 not found"},
    {platform::kPathNotFound,     "3 path not found"},
    {platform::kTooManyOpenFiles, "4 too many open files"},
    {platform::kAccessDenied,     "5 access denied)"},
    {platform::kNotEnoughMemory,  "the memory it needs (203)"},
  };
  // clang-format on
  const std::map<std::string, std::string> rows = ReadmeExitCodes();
  ASSERT_TRUE(rows.contains("N"));
  const std::string& row = rows.at("N");
  EXPECT_NE(row.find("\"Runtime error N\""), std::string::npos) << row;
  const int numbers[] = {100, 101, 2, 3, 4, 5, 203};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].value, numbers[i]) << cases[i].says;
    EXPECT_NE(row.find(cases[i].says), std::string::npos)
        << cases[i].says << " in: " << row;
  }
}

}  // namespace
