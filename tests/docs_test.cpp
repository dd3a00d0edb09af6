// SPDX-License-Identifier: MIT
// The sysop guide's command lines as a BBS keeps them: WWIV's chain editor
// keeps 78 characters of a command line and drops the rest unseen.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

TEST(SysopGuideTest, EveryCommandLineFitsIn78Characters) {
  std::ifstream guide(std::string(VOSK_SOURCE_DIR) + "/docs/sysop-guide.md");
  ASSERT_TRUE(guide.is_open());
  int command_lines = 0;
  for (std::string line; std::getline(guide, line);) {
    // A command line stands indented by four blanks and names the door.
    if (!line.starts_with("    ") || line.find("vosk11d") == std::string::npos)
      continue;
    const std::string command = line.substr(line.find_first_not_of(' '));
    ++command_lines;
    EXPECT_LE(command.size(), 78u) << command;
  }
  EXPECT_GE(command_lines, 8) << "the guide's command lines were not found";
}

}  // namespace
