// SPDX-License-Identifier: MIT
// The caller's end that `make try` and `make pictures` use, run as they run
// it: a scripted visit to the built door over a pseudo-terminal pair.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/printable.h"
#include "tests/support/screens.h"
#include "tests/support/visit.h"

namespace {

TEST(TryCallerTest, AScriptedVisitSavesTheScreensTheDoorSends) {
  DoorNode dir;
  dir.Write("door.sys",
            "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\n"
            "Sysop Tester\r\n");
  ChildOptions options;
  options.directory = dir.path();
  options.terminal = false;
  WithoutPortMap(&options);
  options.environment.push_back("VOSK11D_LOG=/dev/null");
  std::vector<std::string> arguments = {
      "--local",          "local.log",        "wait:[Y/n] ",
      "type:y",           "wait:Your Choice", "type:c",
      "wait:Your Choice", "save:menu.ans",    "--"};
  // try_caller starts the door itself: through the emulator too.
  for (const std::string& word : ProgramCommand(dir.door(), {"DOOR"}))
    arguments.push_back(word);
  Child caller =
      Child::Spawn(ProgramCommand(VOSK_TRY_CALLER, arguments), options);
  // The script ends, the caller hangs up, the door ends.
  EXPECT_EQ(caller.Wait(15000), 0);
  // The saved screen starts at the main menu's clear, as the caller got it.
  const std::string menu = dir.Read("menu.ans");
  EXPECT_TRUE(menu.starts_with("\033[2J" + std::string(kMainMenuTitleMarker)))
      << Printable(menu);
  EXPECT_NE(menu.find(kMainMenuPrompt), std::string::npos) << Printable(menu);
  // The door's own screen went to the file, not to the caller.
  const std::string local = dir.Read("local.log");
  EXPECT_NE(local.find("Corvel v2.1"), std::string::npos) << Printable(local);
  EXPECT_EQ(menu.find("Corvel"), std::string::npos);
}

}  // namespace
