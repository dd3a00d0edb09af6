// SPDX-License-Identifier: MIT
// DR32 under each BBS that writes DOOR32.SYS, as that BBS starts a door:
// the name and rate it gives, and the line that FOSSIL_COM1=door32 takes
// from it, the descriptor it names only when that is a connected socket.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <string>
#include <vector>

#include "tests/support/door32_sys.h"
#include "tests/support/printable.h"
#include "tests/support/screens.h"
#include "tests/support/visit.h"

namespace {

// A node as the BBS leaves it for one caller: its DOOR32.SYS, and the
// caller on a pty as standard input and output or on a socket at
// descriptor 5 with standard input and output on /dev/null.
struct Door32Node {
  Door32Node(std::string_view name, std::string_view bytes, Door32Line line)
      : line(line) {
    node.Write(name, bytes);
    if (line == Door32Line::kPty) {
      EXPECT_EQ(::openpty(&caller, &door_end, nullptr, nullptr, nullptr), 0);
    } else {
      int pair[2];
      EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
      caller = pair[0];
      door_end = pair[1];
      null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    }
  }
  ~Door32Node() {
    for (const int fd : {caller, door_end, null})
      if (fd >= 0) ::close(fd);
  }

  Child Start(const std::string& port_map) {
    ChildOptions options;
    options.terminal = false;
    options.close_others = true;
    options.environment = {"VOSK11D_LOG=" + logs.File("sysop.log"),
                           "FOSSIL_COM1=" + port_map};
    if (line == Door32Line::kPty) {
      options.descriptors = {{0, door_end}, {1, door_end}, {2, door_end}};
      options.before_exec = [] { return ::ioctl(0, TIOCSCTTY, 0) == 0; };
    } else {
      options.descriptors = {{0, null}, {1, null}, {2, null}, {5, door_end}};
    }
    Child door = node.Start({"DR32"}, options);
    ::close(door_end);
    door_end = -1;
    return door;
  }

  std::vector<std::string> Log() const {
    return SysopLogLines(logs.Read("sysop.log"));
  }

  Door32Line line;
  DoorNode node;
  TempDir logs;
  int caller = -1;
  int door_end = -1;
  int null = -1;
};

class Door32BbsTest : public ::testing::TestWithParam<Door32Fixture> {};

TEST_P(Door32BbsTest, TheFileGivesItsNameAndItsLine) {
  const Door32Fixture& f = GetParam();
  Door32Node bbs(f.name, f.bytes, f.line);
  Child door = bbs.Start(f.port_map);
  // The banner comes on the line the file's BBS hands the door, whole and
  // alone.
  EXPECT_EQ(Printable(ReadUntilMarker(bbs.caller, kAnsiQuestionMarker)),
            Printable(kBanner));
  ASSERT_EQ(::write(bbs.caller, "n", 1), 1);
  EXPECT_EQ(door.Wait(10000), 0);
  EXPECT_EQ(Printable(bbs.node.Read("door!.inf")), Printable(f.door_info));
  const std::vector<std::string> log = bbs.Log();
  ASSERT_GE(log.size(), 2u) << bbs.logs.Read("sysop.log");
  EXPECT_EQ(log[1], f.opened);
}

INSTANTIATE_TEST_SUITE_P(EachBbs, Door32BbsTest,
                         ::testing::ValuesIn(kDoor32Fixtures),
                         [](const auto& info) {
                           std::string name = info.param.bbs;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           return name;
                         });

TEST(Door32Test, WhatIsNeitherASocketNorATerminalIsError01WithItsCause) {
  struct Case {
    const char* what;
    std::string_view bytes;
    std::string end;
  };
  const Case cases[] = {
      {"Synchronet's Standard file with no terminal",
       "0\n-1\n38400\nSynchronet\n7\nJane Doe\nJane Doe\n50\n60\n1\n2\n",
       "end: exit code 1: FOSSIL_COM1=door32: the drop file names no "
       "descriptor, and standard input is not a terminal"},
      {"a handle that is standard input, /dev/null",
       "2\n0\n38400\nMystic BBS\n7\nJane Doe\nJane Doe\n50\n60\n1\n2\n",
       "end: exit code 1: FOSSIL_COM1=door32: descriptor 0 is not a socket, "
       "and standard input is not a terminal"},
      {"a handle the BBS did not pass",
       "2\n9\n38400\nMagickaBBS\n7\nJane Doe\njane\n10\n60\n1\n2\n",
       "end: exit code 1: FOSSIL_COM1=door32: descriptor 9 is not open, and "
       "standard input is not a terminal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Door32Node bbs("door32.sys", c.bytes, Door32Line::kSocket);
    Child door = bbs.Start("door32");
    EXPECT_EQ(door.Wait(10000), 1);
    const std::vector<std::string> log = bbs.Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), c.end) << bbs.logs.Read("sysop.log");
    EXPECT_EQ(bbs.node.Read("error.log").substr(0, 23),
              "* ERROR 01 occurred on ");
  }
}

TEST(Door32Test, AnExplicitPortMapWinsOverTheFilesHandle) {
  // The file names descriptor 5, a connected socket; the sysop's map says
  // the caller is on standard input and output.
  const Door32Fixture& magicka =
      kDoor32Fixtures[std::size(kDoor32Fixtures) - 1];
  ASSERT_EQ(std::string(magicka.bbs), "Magicka");
  Door32Node bbs(magicka.name, magicka.bytes, Door32Line::kPty);
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  ChildOptions options;
  options.terminal = false;
  options.close_others = true;
  options.environment = {"VOSK11D_LOG=" + bbs.logs.File("sysop.log"),
                         "FOSSIL_COM1=stdio"};
  options.descriptors = {
      {0, bbs.door_end}, {1, bbs.door_end}, {2, bbs.door_end}, {5, pair[1]}};
  options.before_exec = [] { return ::ioctl(0, TIOCSCTTY, 0) == 0; };
  Child door = bbs.node.Start({"DR32"}, options);
  ::close(pair[1]);
  EXPECT_EQ(Printable(ReadUntilMarker(bbs.caller, kAnsiQuestionMarker)),
            Printable(kBanner));
  ASSERT_EQ(::write(bbs.caller, "n", 1), 1);
  EXPECT_EQ(door.Wait(10000), 0);
  char byte;
  EXPECT_EQ(::recv(pair[0], &byte, 1, MSG_DONTWAIT), 0)
      << "nothing on the file's socket";
  ::close(pair[0]);
  const std::vector<std::string> log = bbs.Log();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[1], "COM1 opened: FOSSIL_COM1=stdio");
}

}  // namespace
