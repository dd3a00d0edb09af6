// SPDX-License-Identifier: MIT
// Many nodes at once: doors started side by side in one directory, as a
// BBS with many lines starts them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/printable.h"
#include "tests/support/screens.h"
#include "tests/support/visit.h"

namespace {

constexpr int kNodes = 32;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));  // a line without its end
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The settings that a console's sysop and shell rely on.
bool Cooked(int terminal) {
  termios now;
  return ::tcgetattr(terminal, &now) == 0 &&
         (now.c_lflag & (ICANON | ECHO | ISIG)) == (ICANON | ECHO | ISIG) &&
         (now.c_iflag & ICRNL) != 0;
}

TEST(ManyNodesTest, NodesOnTheBbsConsoleLeaveItAsItWasAndNeverStopOnIt) {
  // Remote nodes whose standard input is the BBS's own terminal. Two visits
  // that overlap (A starts, B starts, A ends, B ends) leave it as it began,
  // though B found it as A had made it.
  int console = -1, console_end = -1;
  ASSERT_EQ(::openpty(&console, &console_end, nullptr, nullptr, nullptr), 0);
  ::fcntl(console, F_SETFD, FD_CLOEXEC);
  ::fcntl(console_end, F_SETFD, FD_CLOEXEC);
  termios began = NewTerminalSettings();
  ASSERT_EQ(::tcsetattr(console_end, TCSANOW, &began), 0);
  const auto on_the_console = [&](ChildOptions* options) {
    options->descriptors.push_back({0, console_end});
  };
  {
    Visit a, b;
    a.StartWith(on_the_console);
    b.StartWith(on_the_console);
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(a.ReadUntil(kAnsiQuestionMarker, 10000));  // raw by now
    ASSERT_TRUE(b.Start());
    ASSERT_TRUE(b.ReadUntil(kAnsiQuestionMarker, 10000));  // as A made it
    a.Type("n");
    EXPECT_EQ(a.Wait(10000), 0);
    b.Type("n");
    EXPECT_EQ(b.Wait(10000), 0);
  }
  EXPECT_TRUE(Cooked(console_end)) << "the console was left raw";
  ::close(console);
  ::close(console_end);

  // A BBS started as a background job: its node is in a process group that
  // is not its terminal's foreground one. It neither stops on the terminal
  // nor changes it, and its visit goes on.
  Visit background;
  background.StartWith([](ChildOptions* options) {
    options->before_exec = [] {
      // The session leader stays in the foreground and waits; the door
      // runs in a process group of its own behind it.
      const pid_t door = ::fork();
      if (door == 0) return ::setpgid(0, 0) == 0;
      int status = 0;
      if (door < 0 || ::waitpid(door, &status, 0) != door) ::_exit(125);
      ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128);
    };
  });
  ASSERT_TRUE(background.Start()) << "the door never connected";
  ASSERT_TRUE(background.ReadUntil(kAnsiQuestionMarker, 10000))
      << Printable(background.Received());
  const int terminal = background.sysop_terminal();
  EXPECT_TRUE(Cooked(terminal)) << "a background door changed its terminal";
  background.Type("n");
  EXPECT_EQ(background.Wait(10000), 0);
  EXPECT_TRUE(Cooked(terminal));
}

TEST(ManyNodesTest, FailedStartsAtOnceAppendWholeLinesToOneLog) {
  DoorNode dir;
  // Each keyword's drop file is missing: its fatal error, logged by all
  // nodes into the same two files at the same moment.
  struct Kind {
    const char* keyword;
    const char* code;
  };
  const Kind kinds[] = {
      {"WILD", "04"}, {"SPIT", "001"}, {"DOOR", "002"}, {"PCB4", "003"}};
  const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  std::vector<Child> nodes;
  for (int node = 0; node < kNodes; ++node) {
    ChildOptions options;
    options.terminal = false;
    options.descriptors = {{0, -1}, {1, null_fd}, {2, null_fd}};
    nodes.push_back(
        dir.Start({kinds[node % std::size(kinds)].keyword}, options));
  }
  ::close(null_fd);
  for (Child& node : nodes) EXPECT_EQ(node.Wait(10000), 1);

  const std::regex line(
      "\\* ERROR (04|001|002|003) occurred on [01][0-9]/[0-3][0-9]/[0-9]{4} "
      "at [0-9]{1,2}:[0-5][0-9] [ap]m");
  std::map<std::string, int> logged;
  const std::string log = dir.Read("error.log");
  for (const std::string& entry : Lines(log)) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(entry, match, line)) << Printable(log);
    ++logged[match[1]];
  }
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n");

  std::map<std::string, int> news_logged;
  const std::string news = dir.Read("news.dat");
  const std::vector<std::string> news_lines = Lines(news);
  ASSERT_EQ(news_lines.size(), 2u * kNodes) << Printable(news);
  for (std::size_t i = 0; i < news_lines.size(); i += 2) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(news_lines[i], match, line))
        << Printable(news);
    ++news_logged[match[1]];
    // Each line with its own empty line after it: no block split by another.
    EXPECT_EQ(news_lines[i + 1], "") << Printable(news);
  }
  for (const Kind& kind : kinds) {
    EXPECT_EQ(logged[kind.code], kNodes / 4) << kind.code;
    EXPECT_EQ(news_logged[kind.code], kNodes / 4) << kind.code;
  }
}

TEST(ManyNodesTest, VisitsAtOnceOverTheModemLineEachReadAPaperToItsEnd) {
  std::vector<std::unique_ptr<Visit>> visits;
  std::vector<Visit*> doors;
  for (int node = 0; node < kNodes; ++node) {
    visits.push_back(std::make_unique<Visit>());
    visits.back()->Answer(ReadPaperThirteenRules());
    ASSERT_TRUE(visits.back()->Start()) << "node " << node;
    doors.push_back(visits.back().get());
  }
  RunSideBySide(doors, 30000, [&doors](std::size_t i) { doors[i]->Pump(0); });

  const std::string& first = visits.front()->Received();
  EXPECT_NE(first.find("every part.\r\n\r\nPUBLIUS."), std::string::npos)
      << Printable(first);
  for (int node = 0; node < kNodes; ++node) {
    Visit& door = *visits[node];
    SCOPED_TRACE("node " + std::to_string(node));
    EXPECT_EQ(door.Wait(0), 0);
    // Each caller got the same visit, byte for byte, to the farewell.
    EXPECT_EQ(door.Received().size(), first.size());
    EXPECT_TRUE(door.Received() == first);
    EXPECT_NE(door.Received().find(kFarewellMarker), std::string::npos);
    EXPECT_NE(door.LocalOutput().find(kPortReleasedBlock), std::string::npos);
    EXPECT_EQ(door.TerminalsProblem(), "");
    EXPECT_EQ(door.NodeFilesProblem(), "");
  }
}

}  // namespace
