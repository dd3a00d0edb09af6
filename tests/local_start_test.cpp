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

#include "tests/support/child_process.h"
#include "tests/support/printable.h"

namespace {

constexpr const char* kClear = "\033[2J\033[H";

class LocalStartTest : public ::testing::Test {
 protected:
  void SetUp() override { door_ = InstallDoor(VOSK_BINARY, dir_); }

  Child Start(std::vector<std::string> arguments, ChildOptions options = {}) {
    arguments.insert(arguments.begin(), door_);
    options.directory = dir_.path();
    WithoutPortMap(&options);
    return Child::Spawn(arguments, options);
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

  TempDir dir_;
  std::string door_;
};

TEST_F(LocalStartTest, NoKeywordOrAWrongOneShowsTheUsageScreenAndEndsWithOne) {
  const std::vector<std::vector<std::string>> command_lines = {
      {}, {"PCB"}, {"PCB", "4"}, {"LOC"}};
  for (const auto& arguments : command_lines) {
    Child door = Start(arguments);
    ASSERT_TRUE(door.WaitFor("[Press Any Key To Continue]"))
        << Printable(door.Output());
    const std::string screen = door.OutputAfter(kClear);
    const std::string head =
        ("Quorvane * Federalist Papers\r\n"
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
         "modem use and the maximum baud rate supported is "
         "57,600\r\n"
         "\r\n");
    EXPECT_EQ(Printable(screen.substr(0, head.size())), Printable(head));
    EXPECT_NE(screen.find("\r\n\r\n           [Press Any Key To Continue]"),
              std::string::npos);
    // The screen waits for the key: the door is still there.
    EXPECT_TRUE(door.Running());
    door.Type("x");
    EXPECT_EQ(door.Wait(), 1);
    EXPECT_FALSE(dir_.Exists("door!.inf"));
  }
}

TEST_F(LocalStartTest, LocalNameIsEditedAndWrittenToTheDoorInfoFile) {
  Child door = Start({"locl"});
  ASSERT_TRUE(door.WaitFor("Enter YOUR NAME> ")) << Printable(door.Output());
  EXPECT_EQ(Printable(door.OutputAfter(kClear)),
            Printable("\r\nDoor game in LOCAL mode...\r\nEnter YOUR NAME> "));
  // Two Backspaces as terminals send them, 127 and 8.
  door.Type("Jim Smiyx\177\bth\r");
  ASSERT_TRUE(door.WaitFor("[Y/n] ")) << Printable(door.Output());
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
    const char* wait_for;  // the screen text after which Ctrl-C is typed
    const char* typed;     // the keys before it
  };
  // clang-format off
  const Case cases[] = {
    {"at the name prompt",     "Enter YOUR NAME> ", "Jim"},
    {"at the ANSI question",   "[Y/n] ",            ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    Child door = Start({"LOCL"});
    ASSERT_TRUE(door.WaitFor("Enter YOUR NAME> ")) << c.what;
    if (std::string(c.wait_for) != "Enter YOUR NAME> ") door.Type("Jim\r");
    ASSERT_TRUE(door.WaitFor(c.wait_for)) << c.what;
    door.Type(c.typed);
    ASSERT_TRUE(door.WaitFor(std::string(c.wait_for) + c.typed)) << c.what;
    door.Type("\003");
    EXPECT_EQ(door.Wait(), 255) << c.what;
    EXPECT_EQ(Printable(door.OutputAfter(std::string(c.wait_for) + c.typed)),
              "^C\\r\\n")
        << c.what;
  }
}

TEST_F(LocalStartTest, LocalVisitEndsWithOneWhenTheKeyboardGoes) {
  // The terminal hangs up at the name prompt; or the door is given no
  // keyboard at all. Either way it ends, and does not wait for ever.
  Child hung_up = Start({"LOCL"});
  ASSERT_TRUE(hung_up.WaitFor("Enter YOUR NAME> "));
  hung_up.HangUp();
  EXPECT_EQ(hung_up.Wait(), 1);

  ChildOptions no_keyboard;
  const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  no_keyboard.descriptors = {{0, null_fd}};
  Child door = Start({"LOCL"}, no_keyboard);
  ::close(null_fd);
  EXPECT_EQ(door.Wait(), 1);
  EXPECT_TRUE(door.WaitFor("Enter YOUR NAME> "));
}

TEST_F(LocalStartTest, ADamagedProgramFileWarnsAndEndsWithZero) {
  const std::string program = dir_.Read("vosk11d");
  ASSERT_GT(program.size(), 4096u);
  struct Case {
    const char* what;
    std::string contents;
  };
  std::string flipped = program;
  flipped[program.size() / 2] ^= 0x01;
  const Case cases[] = {
      {"one bit changed", flipped},
      {"stamp cut off", program.substr(0, program.size() - 16)},
  };
  for (const Case& c : cases) {
    ::unlink(door_.c_str());
    dir_.Write("vosk11d", c.contents);
    ASSERT_EQ(::chmod(door_.c_str(), 0755), 0);
    Child door = Start({"LOCL"});
    EXPECT_EQ(door.Wait(), 0) << c.what;
    EXPECT_NE(door.Output().find(door_), std::string::npos)
        << c.what << ": " << Printable(door.Output());
    EXPECT_EQ(door.Output().find("Enter YOUR NAME"), std::string::npos)
        << c.what;
    EXPECT_FALSE(dir_.Exists("door!.inf")) << c.what;
  }
}

}  // namespace
