// SPDX-License-Identifier: MIT
// Signals that reach a running door: SIGHUP and SIGTERM in remote and in
// local mode, and SIGPIPE from a caller who has gone. Every one ends the
// visit along the door's own path, never by a signal's default action.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/printable.h"
#include "tests/support/screens.h"
#include "tests/support/visit.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The hang-up flag is seen at the next carrier test: before the next byte
// sent, or within a second while the door waits for a key.
constexpr milliseconds kSeen{1300};

// No process is left in the door's process group.
bool GroupGone(int pid) { return ::kill(-pid, 0) != 0 && errno == ESRCH; }

// The caller's end sees the line closed within the time: the port released.
bool LineClosed(int fd, int timeout_ms) {
  const auto until = Clock::now() + milliseconds(timeout_ms);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<milliseconds>(until - Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char buffer[4096];
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return true;
  }
}

TEST(DoorSignalsTest, SignalsInRemoteModeEndItThroughItsOwnPaths) {
  struct Case {
    const char* what;
    int signal_number;
    bool while_sending;  // right after a key, as the next screen goes out
    int exit_code;
    std::string_view local_end;  // what the local screen ends with
  };
  // clang-format off
  const Case cases[] = {
    {"SIGHUP at a prompt",           SIGHUP,  false, 1,   kHangUpBlock},
    {"SIGTERM at a prompt",          SIGTERM, false, 1,   kHangUpBlock},
    {"SIGHUP as a screen goes out",  SIGHUP,  true,  1,   kHangUpBlock},
    {"SIGTERM as a screen goes out", SIGTERM, true,  1,   kHangUpBlock},
    // The sysop's Ctrl-Break, sent as a signal: the line goes with the door.
    {"SIGINT at a prompt",           SIGINT,  false, 255, "^C\r\n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Visit door;
    door.Answer({{std::string(kAnsiQuestionMarker), {"Y"}}});
    ASSERT_TRUE(door.Start());
    ASSERT_TRUE(door.ReadUntil(kColorPromptMarker))
        << Printable(door.Received());
    if (c.while_sending) door.Type("A");
    const auto sent = Clock::now();
    ASSERT_EQ(::kill(door.pid(), c.signal_number), 0);
    const int pid = door.pid();
    EXPECT_TRUE(LineClosed(door.caller_fd(), 2000))
        << "the port is not released";
    EXPECT_EQ(door.Wait(2000), c.exit_code);
    EXPECT_LT(Clock::now() - sent, kSeen);
    EXPECT_EQ(PrintableTail(door.LocalOutput(), c.local_end.size()),
              Printable(c.local_end));
    EXPECT_EQ(door.TerminalsProblem(), "");
    EXPECT_EQ(door.NodeFilesProblem(), "");
    EXPECT_TRUE(GroupGone(pid));
  }
}

TEST(DoorSignalsTest, SignalsInLocalModeEndItAndGiveTheTerminalBack) {
  struct Case {
    const char* what;
    int signal_number;
    int exit_code;
  };
  // clang-format off
  const Case cases[] = {
    {"SIGHUP: the terminal hung up",  SIGHUP,  1},
    {"SIGTERM",                       SIGTERM, 1},
    {"SIGINT: Ctrl-Break",            SIGINT,  255},
    {"SIGQUIT: death by the signal",  SIGQUIT, 128 + SIGQUIT},
    {"SIGUSR1: death by the signal",  SIGUSR1, 128 + SIGUSR1},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoorNode node;
    ChildOptions options;
    options.before_exec = [] {
      const rlimit no_core{0, 0};
      return ::setrlimit(RLIMIT_CORE, &no_core) == 0;
    };
    Child door = node.Start({"LOCL"}, options);
    const int terminal = door.OpenChildTerminal();
    ASSERT_GE(terminal, 0);
    const termios before = NewTerminalSettings();
    ASSERT_TRUE(door.WaitFor(kLocalNameMarker));
    door.Type("Jim\r");
    // At the ANSI question the keyboard is in raw mode.
    ASSERT_TRUE(door.WaitFor(kAnsiQuestionMarker)) << Printable(door.Output());
    const auto sent = Clock::now();
    ASSERT_EQ(::kill(door.pid(), c.signal_number), 0);
    EXPECT_EQ(door.Wait(2000), c.exit_code);
    EXPECT_LT(Clock::now() - sent, kSeen);
    termios after;
    ASSERT_EQ(::tcgetattr(terminal, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag) << "the terminal stays raw";
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_TRUE(GroupGone(door.pid()));
    ::close(terminal);
  }
}

TEST(DoorSignalsTest, ACallerWhoVanishesIsAHangUpNotABrokenPipe) {
  // The caller on standard input and output through pipes, as a BBS that
  // runs the door under a pipe-based bridge; and on an inherited socket.
  for (const bool socket : {false, true}) {
    SCOPED_TRACE(socket ? "fd:3 socket" : "stdio pipes");
    DoorNode dir;
    dir.Write("DOOR.SYS", kShortDoorSys);
    Pipe keys;
    Pipe screen;
    int pair[2] = {-1, -1};
    ChildOptions options;
    options.terminal = false;
    int caller_in = screen.read;
    int caller_out = keys.write;
    const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (socket) {
      ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
      options.environment.push_back("FOSSIL_COM1=fd:3");
      options.descriptors = {
          {0, null_fd}, {1, null_fd}, {2, null_fd}, {3, pair[1]}};
      caller_in = caller_out = pair[0];
    } else {
      options.environment.push_back("FOSSIL_COM1=stdio");
      options.descriptors = {{0, keys.read}, {1, screen.write}, {2, null_fd}};
    }
    Child door = dir.Start({"DOOR"}, options);
    ::close(null_fd);
    if (socket) ::close(pair[1]);
    keys.CloseRead();
    screen.CloseWrite();

    std::string seen;
    const auto until = Clock::now() + milliseconds(5000);
    while (seen.find(kAnsiQuestionMarker) == std::string::npos &&
           Clock::now() < until) {
      pollfd p{caller_in, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t got = ::read(caller_in, buffer, sizeof buffer);
      if (got <= 0) break;
      seen.append(buffer, static_cast<std::size_t>(got));
    }
    ASSERT_NE(seen.find(kAnsiQuestionMarker), std::string::npos)
        << Printable(seen);
    // The caller answers and is gone before the colour screen comes.
    ASSERT_EQ(::write(caller_out, "Y", 1), 1);
    if (socket) {
      ::shutdown(pair[0], SHUT_RD);
    } else {
      screen.CloseRead();
    }
    const auto gone = Clock::now();
    EXPECT_EQ(door.Wait(3000), 1) << "128 + 13 is death by SIGPIPE";
    EXPECT_LT(Clock::now() - gone, kSeen);
    EXPECT_EQ(dir.Read("door!.inf"), kVisitDoorInfo);
    EXPECT_FALSE(dir.Exists("error.log"));
    if (socket) ::close(pair[0]);
  }
}

}  // namespace
