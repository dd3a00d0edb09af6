// SPDX-License-Identifier: MIT
// Signals that reach a running door: SIGHUP and SIGTERM in remote and in
// local mode, and SIGPIPE from a caller who has gone. Every one ends the
// visit along the door's own path, never by a signal's default action.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/printable.h"
#include "tests/support/private_resolver.h"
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

// The waits of the door that are not a caller's key: the farewell's and the
// ANSI refusal's pauses, the lock of error.log and news.dat held by another
// process, a drop file that never ends, the resolver of a host name.
enum class DoorWait {
  kFarewell,
  kAnsiRefusal,
  kLogLock,
  kHugeDropFile,
  kResolver,
};

// A door started and brought into one of those waits.
struct WaitingDoor {
  std::optional<Visit> visit;  // the farewell's and the refusal's
  DoorNode node;               // the others'
  TempDir logs;
  std::optional<Child> door;
  std::unique_ptr<PrivateResolver> resolver;
  std::vector<int> locks;  // another process's hold on the logs
  std::string skipped;     // why it could not be brought there

  ~WaitingDoor() {
    for (const int fd : locks) ::close(fd);
  }
  int pid() const { return visit ? visit->pid() : door->pid(); }
  int Wait(int timeout_ms) {
    return visit ? visit->Wait(timeout_ms) : door->Wait(timeout_ms);
  }
  std::vector<std::string> LogLines() const {
    return SysopLogLines(logs.Read("sysop.log"));
  }
};

// Starts a door and returns once it is in the wait (or, a drop file being
// read, well under way in it).
void StartWaiting(DoorWait wait, WaitingDoor* w) {
  if (wait == DoorWait::kFarewell || wait == DoorWait::kAnsiRefusal) {
    w->visit.emplace(Line::kTcp);
    Visit& visit = *w->visit;
    if (wait == DoorWait::kFarewell) {
      visit.Answer({{kAnsiQuestionMarker, {"Y"}},
                    {kColorPromptMarker, {"A"}},
                    {kMainMenuMarker, {"X"}}});
    } else {
      visit.Answer({{kAnsiQuestionMarker, {"N"}}});
    }
    ASSERT_TRUE(visit.Start());
    ASSERT_TRUE(visit.ReadUntil(
        wait == DoorWait::kFarewell ? kFarewellMarker : kAnsiRefusal, 10000))
        << Printable(visit.Received());
    return;
  }
  ChildOptions options;
  options.environment = {"VOSK11D_LOG=" + w->logs.File("sysop.log")};
  if (wait == DoorWait::kLogLock) {
    // No drop file: the start's fatal error appends to both logs.
    for (const char* log : {"error.log", "news.dat"}) {
      w->node.Write(log, "");
      const int fd = ::open(w->node.File(log).c_str(), O_RDWR | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::flock(fd, LOCK_EX), 0);
      w->locks.push_back(fd);
    }
  } else if (wait == DoorWait::kHugeDropFile) {
    // Sparse, with no line end: read to its end, it takes minutes.
    w->node.Write("door.sys", "");
    ASSERT_EQ(::truncate(w->node.File("door.sys").c_str(), off_t{8} << 30), 0);
  } else {
    w->resolver = std::make_unique<PrivateResolver>(Resolver::kNeverAnswers);
    w->skipped = w->resolver->Unavailable();
    if (!w->skipped.empty()) return;
    w->resolver->Enter(&options);
    w->node.Write("door.sys", kShortDoorSys);
    options.environment.push_back("FOSSIL_COM1=tcp:never.answers.test:23");
  }
  w->door.emplace(w->node.Start({"DOOR"}, options));
  // The local screen is held until a wait: nothing on it to wait for.
  if (wait == DoorWait::kResolver) {
    ASSERT_TRUE(w->resolver->QueryArrives(10000)) << "no query came";
  } else {
    ::usleep(300000);
  }
  ASSERT_TRUE(w->door->Running()) << Printable(w->door->Output());
}

TEST(DoorSignalsTest, EveryWaitEndsSoonAfterASignalOrTheCallersHangUp) {
  constexpr int kReset = 0;  // the caller's line reset, not a signal
  struct Case {
    const char* what;
    DoorWait wait;
    int signal_number;
    int exit_code;  // the farewell's stays that of the caller's choice
  };
  // clang-format off
  const Case cases[] = {
    {"SIGTERM in the farewell",            DoorWait::kFarewell,     SIGTERM, 0},
    {"SIGHUP in the farewell",             DoorWait::kFarewell,     SIGHUP,  0},
    {"SIGINT in the farewell",             DoorWait::kFarewell,     SIGINT,  0},
    {"the line reset in the farewell",     DoorWait::kFarewell,     kReset,  0},
    {"SIGTERM after the ANSI refusal",     DoorWait::kAnsiRefusal,  SIGTERM, 0},
    {"SIGTERM with the logs locked",       DoorWait::kLogLock,      SIGTERM, 1},
    {"SIGTERM in a huge drop file",        DoorWait::kHugeDropFile, SIGTERM, 1},
    {"SIGINT in a huge drop file",         DoorWait::kHugeDropFile, SIGINT,  255},
    // Last: they need root for a resolver of the test's own.
    {"SIGTERM with the resolver silent",   DoorWait::kResolver,     SIGTERM, 1},
    {"SIGINT with the resolver silent",    DoorWait::kResolver,     SIGINT,  255},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WaitingDoor w;
    StartWaiting(c.wait, &w);
    if (!w.skipped.empty()) GTEST_SKIP() << w.skipped;
    if (HasFatalFailure()) return;
    // The pauses are 3 s long and the lock is waited for 2 s a file: the
    // door ends well before any of them would.
    const auto told = Clock::now();
    if (c.signal_number == kReset) {
      w.visit->HangUp(true);
    } else {
      ASSERT_EQ(::kill(w.pid(), c.signal_number), 0);
    }
    EXPECT_EQ(w.Wait(8000), c.exit_code);
    EXPECT_LT(Clock::now() - told, milliseconds(2000));
    switch (c.wait) {
      case DoorWait::kFarewell:
        EXPECT_TRUE(w.visit->LocalOutput().ends_with(kComPortReleasedLine))
            << Printable(w.visit->LocalOutput());
        EXPECT_EQ(w.visit->TerminalsProblem(), "");
        break;
      case DoorWait::kLogLock:
        // Appended without the lock, as when it is never given up.
        for (const char* log : {"error.log", "news.dat"})
          EXPECT_TRUE(w.node.Read(log).starts_with("* ERROR 002 occurred on "))
              << log;
        break;
      case DoorWait::kHugeDropFile: {
        if (c.signal_number == SIGINT) {
          EXPECT_NE(w.door->Output().find("^C\r\n"), std::string::npos)
              << Printable(w.door->Output());
        }
        const std::vector<std::string> lines = w.LogLines();
        ASSERT_EQ(lines.size(), 2u) << w.logs.Read("sysop.log");
        EXPECT_EQ(lines[1],
                  c.signal_number == SIGINT
                      ? "end: exit code 255: Ctrl-Break at the local keyboard"
                      : "end: exit code 1: hung up (SIGHUP or SIGTERM)");
        break;
      }
      case DoorWait::kResolver: {
        // Never opened, so never shown nor logged as opened.
        EXPECT_EQ(w.door->Output().find("Fossil driver initialized"),
                  std::string::npos)
            << Printable(w.door->Output());
        const std::vector<std::string> lines = w.LogLines();
        ASSERT_EQ(lines.size(), 2u) << w.logs.Read("sysop.log");
        EXPECT_EQ(lines[1],
                  c.signal_number == SIGINT
                      ? "end: exit code 255: Ctrl-Break at the local keyboard"
                      : "end: exit code 1: FOSSIL_COM1=tcp:never.answers."
                        "test:23: hung up (SIGHUP or SIGTERM) before the line "
                        "was open");
        break;
      }
      default:
        break;
    }
  }

  // Unsignalled, a resolver that never answers is given up at the limit of
  // the connect, 10 s: the port cannot be opened, and the fatal error's
  // 2 s pause follows.
  WaitingDoor w;
  StartWaiting(DoorWait::kResolver, &w);
  if (HasFatalFailure()) return;
  const auto asked = Clock::now();
  EXPECT_EQ(w.Wait(30000), 1);
  EXPECT_LT(Clock::now() - asked, milliseconds(15000));
  const std::vector<std::string> lines = w.LogLines();
  ASSERT_EQ(lines.size(), 2u) << w.logs.Read("sysop.log");
  EXPECT_EQ(lines[1],
            "end: exit code 1: FOSSIL_COM1=tcp:never.answers.test:23: no "
            "answer from the resolver within 10 s");
  EXPECT_TRUE(w.node.Read("error.log").starts_with("* ERROR 01 occurred on "));
}

}  // namespace
