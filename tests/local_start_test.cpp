// SPDX-License-Identifier: MIT
// The built door started as a sysop starts it: copied into a fresh
// directory with its text store, run there on a terminal of its own.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/printable.h"
#include "tests/support/screens.h"
#include "tests/support/visit.h"

namespace {

constexpr const char* kClear = "\033[2J\033[H";

class LocalStartTest : public ::testing::Test {
 protected:
  Child Start(const std::vector<std::string>& arguments,
              ChildOptions options = {}) {
    return dir_.Start(arguments, std::move(options));
  }

  // Waits until the file holds at least size bytes.
  bool WaitForFile(const char* name, std::size_t size) {
    for (int i = 0; i < 500; ++i) {
      if (dir_.Read(name).size() >= size) return true;
      timespec wait{0, 10000000L};
      ::nanosleep(&wait, nullptr);
    }
    return false;
  }

  DoorNode dir_;
};

TEST_F(LocalStartTest, NoKeywordOrAWrongOneShowsTheUsageScreenAndEndsWithOne) {
  const std::vector<std::vector<std::string>> command_lines = {
      {}, {"PCB"}, {"PCB", "4"}, {"LOC"}};
  for (const auto& arguments : command_lines) {
    Child door = Start(arguments);
    ASSERT_TRUE(door.WaitFor(kPressAnyKeyMarker)) << Printable(door.Output());
    EXPECT_EQ(Printable(door.OutputAfter(kClear)), Printable(kUsageScreen));
    // The screen waits for the key: the door is still there.
    EXPECT_TRUE(door.Running());
    door.Type("x");
    EXPECT_EQ(door.Wait(), 1);
    EXPECT_FALSE(dir_.Exists("door!.inf"));
  }
}

TEST_F(LocalStartTest, LocalNameIsEditedAndWrittenToTheDoorInfoFile) {
  Child door = Start({"locl"});
  ASSERT_TRUE(door.WaitFor(kLocalNameMarker)) << Printable(door.Output());
  EXPECT_EQ(Printable(door.OutputAfter(kClear)), Printable(kLocalNamePrompt));
  // Two Backspaces as terminals send them, 127 and 8.
  door.Type("Jim Smiyx\177\bth\r");
  ASSERT_TRUE(door.WaitFor(kAnsiQuestionMarker)) << Printable(door.Output());
  EXPECT_EQ(Printable(dir_.Read("door!.inf")),
            Printable("Jim Smith\r\n0\r\n0\r\n"));
  EXPECT_NE(door.Output().find("Jim Smiyx\b \b\b \bth\r\n"), std::string::npos)
      << Printable(door.Output());
  door.Type("\003");
  EXPECT_EQ(door.Wait(), 255);
}

TEST_F(LocalStartTest, CtrlBreakEndsWith255) {
  struct Case {
    const char* what;
    std::string_view wait_for;  // the screen text after which Ctrl-C is typed
    const char* typed;          // the keys before it
    const char* after;          // the screen after them, to the end
  };
  // clang-format off
  const Case cases[] = {
    {"at the name prompt",     kLocalNameMarker,    "Jim", "^C\\r\\n"},
    // The banner's colours are reset at the end, for the sysop's shell.
    {"at the ANSI question",   kAnsiQuestionMarker, "",    "^C\\r\\n\\e[0m"},
  };
  // clang-format on
  for (const Case& c : cases) {
    Child door = Start({"LOCL"});
    ASSERT_TRUE(door.WaitFor(kLocalNameMarker)) << c.what;
    if (c.wait_for != kLocalNameMarker) door.Type("Jim\r");
    ASSERT_TRUE(door.WaitFor(c.wait_for)) << c.what;
    door.Type(c.typed);
    ASSERT_TRUE(door.WaitFor(std::string(c.wait_for) + c.typed)) << c.what;
    door.Type("\003");
    EXPECT_EQ(door.Wait(), 255) << c.what;
    EXPECT_EQ(Printable(door.OutputAfter(std::string(c.wait_for) + c.typed)),
              c.after)
        << c.what;
  }
}

TEST_F(LocalStartTest, LocalVisitEndsWithOneWhenTheKeyboardGoes) {
  // The terminal hangs up at the name prompt; or the door is given no
  // keyboard at all. Either way it ends, and does not wait for ever.
  Child hung_up = Start({"LOCL"});
  ASSERT_TRUE(hung_up.WaitFor(kLocalNameMarker));
  hung_up.HangUp();
  EXPECT_EQ(hung_up.Wait(), 1);

  ChildOptions no_keyboard;
  const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  no_keyboard.descriptors = {{0, null_fd}};
  Child door = Start({"LOCL"}, no_keyboard);
  ::close(null_fd);
  EXPECT_EQ(door.Wait(), 1);
  EXPECT_TRUE(door.WaitFor(kLocalNameMarker));
}

}  // namespace
