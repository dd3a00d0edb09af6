// SPDX-License-Identifier: MIT
// Remote visits through the built program, over every kind of line a BBS
// hands its caller over: a TCP connection the door opens, a pseudo-terminal
// bridge, standard input and output on a pty left in cooked mode, and an
// inherited socket, plain and carrying raw telnet.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/printable.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// What the caller sees, in the order it comes.
constexpr std::string_view kBannerStart =
    "\r\n\r\nQuorvane * Federalist Papers";
constexpr std::string_view kAnsiQuestion = " respective colors (ANSI?) [Y/n] ";
constexpr std::string_view kColorPrompt =
    "\033[1;37mYour Choice \033[1;34m\020\033[18;41H";
constexpr std::string_view kMainMenuPrompt =
    "\033[19;34HYour Choice \033[1;34m\020\033[19;47H";
constexpr std::string_view kPaperPrompt =
    " Any Other Key To Main Menu\033[1;34m]";
// X on the main menu: the menu's clear, then the farewell screen's own.
constexpr std::string_view kAfterX =
    "\033[2J\033[2J\033[10;17HThank you for spending your time with"
    "\033[12;20HQuorvane * Federalist Papers";

// The door tests the carrier once a second while it waits for a key (every
// hundredth poll of 10 ms), so a hang-up there ends it in a second and a bit.
constexpr milliseconds kHangUpSeen{1500};

// What the local screen shows after the farewell, and after a hang-up.
constexpr std::string_view kDeinitBlock =
    "\r\n\r\n\364 Corvel v2.1\r\n\365 Fossil Driver de-initialized.\r\n"
    "\r\n\020ComPort De-initialized\r\n";
constexpr std::string_view kHangUpBlock =
    "\r\n\r\n\364 Corvel v2.1\r\n\365 Fossil driver de-initialized.\r\n";

// DOOR.SYS as Synchronet writes it for a native door: 52 lines, LF only.
constexpr const char* kDoorSys[] = {"COM1:",
                                    "38400",
                                    "8",
                                    "2",
                                    "38400",
                                    "Y",
                                    "Y",
                                    "Y",
                                    "Y",
                                    "Jane Doe",
                                    "Anytown, USA",
                                    "555-555-1212",
                                    "555-555-1212",
                                    "SECRET",
                                    "50",
                                    "12",
                                    "09/14/26",
                                    "3600",
                                    "60",
                                    "GR",
                                    "24",
                                    "N",
                                    "                          ",
                                    "0",
                                    "01/01/70",
                                    "7",
                                    "Z",
                                    "0",
                                    "0",
                                    "0",
                                    "0",
                                    "03/15/80",
                                    "/sbbs/node2/",
                                    "/sbbs/data/",
                                    "The Sysop",
                                    "Jane",
                                    "00:00",
                                    "Y",
                                    "N",
                                    "Y",
                                    "15",
                                    "0",
                                    "09/14/26",
                                    "14:05",
                                    "13:30",
                                    "100",
                                    "0",
                                    "0",
                                    "0",
                                    "",
                                    "0",
                                    "3"};
static_assert(std::size(kDoorSys) == 52);

enum class Kind { kTcp, kPty, kStdio, kSocket, kTelnetSocket };

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kTcp:
      return "tcp";
    case Kind::kPty:
      return "pty";
    case Kind::kStdio:
      return "stdio";
    case Kind::kSocket:
      return "fd";
    case Kind::kTelnetSocket:
      return "fd,telnet";
  }
  return "?";
}

// A terminal as a BBS leaves it for the door: cooked, echo and signals on,
// LF sent as CR LF.
void MakeCooked(int fd) {
  termios t;
  ::tcgetattr(fd, &t);
  t.c_iflag = ICRNL | IXON | ISTRIP;
  t.c_oflag = OPOST | ONLCR;
  t.c_lflag = ECHO | ICANON | ISIG | IEXTEN | ECHOE | ECHOK;
  t.c_cflag = (t.c_cflag & ~CSIZE) | CS8 | CREAD;
  ::tcsetattr(fd, TCSANOW, &t);
}

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
         a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

void CloseOnExec(int fd) { ::fcntl(fd, F_SETFD, FD_CLOEXEC); }

// One run of the door for one caller, and the test's ends of its lines.
class Visit {
 public:
  explicit Visit(Kind kind) : kind_(kind) {
    door_ = InstallDoor(VOSK_BINARY, node_);
    std::string door_sys;
    for (const char* line : kDoorSys) door_sys += std::string(line) + "\n";
    node_.Write("DOOR.SYS", door_sys);
  }

  ~Visit() {
    for (const int fd : {caller_, caller_slave_, console_})
      if (fd >= 0) ::close(fd);
  }

  // Starts the door as a BBS would: in the node directory, with the
  // keyword, the line mapped for COM1.
  // listening false: nobody answers where the door connects to.
  void Start(bool listening = true) {
    ChildOptions options;
    options.directory = node_.path();
    WithoutPortMap(&options);
    options.environment.push_back("LANG");
    options.environment.push_back("LC_ALL=C");
    std::string map;
    int door_end = -1;
    switch (kind_) {
      case Kind::kTcp:
        listener_.emplace();
        map = listener_->Line();
        // Nobody answers: the port is closed again before the door calls.
        if (!listening) listener_.reset();
        break;
      case Kind::kPty:
      case Kind::kStdio: {
        char name[256];
        ASSERT_EQ(::openpty(&caller_, &caller_slave_, name, nullptr, nullptr),
                  0);
        CloseOnExec(caller_);
        CloseOnExec(caller_slave_);
        MakeCooked(caller_slave_);
        ::tcgetattr(caller_slave_, &caller_before_);
        map = kind_ == Kind::kPty ? std::string(name) : "stdio";
        break;
      }
      case Kind::kSocket:
      case Kind::kTelnetSocket: {
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair),
                  0);
        caller_ = pair[0];
        door_end = pair[1];
        map = kind_ == Kind::kSocket ? "fd:3" : "fd:3,telnet";
        options.descriptors.push_back({3, door_end});
        break;
      }
    }
    options.environment.push_back("FOSSIL_COM1=" + map);
    if (kind_ == Kind::kStdio) {
      // The caller's pty is all the door has: its standard input, output
      // and error and its controlling terminal, as a BBS's forkpty leaves it.
      options.terminal = false;
    } else {
      // The sysop's terminal, with the door's standard output and error on
      // a pipe that records the local screen after the banner.
      options.descriptors.push_back({1, local_.write});
      options.descriptors.push_back({2, local_.write});
    }
    const int slave = caller_slave_;
    const bool stdio = kind_ == Kind::kStdio;
    const std::string door = door_;
    child_.emplace(Child::Fork(
        [slave, stdio, door] {
          if (stdio) {
            ::ioctl(slave, TIOCSCTTY, 0);
            for (int fd = 0; fd <= 2; ++fd) ::dup2(slave, fd);
          }
          for (int signal_number = 1; signal_number < NSIG; ++signal_number)
            ::signal(signal_number, SIG_DFL);
          sigset_t none;
          sigemptyset(&none);
          ::sigprocmask(SIG_SETMASK, &none, nullptr);
          char* argv[] = {const_cast<char*>(door.c_str()),
                          const_cast<char*>("DOOR"), nullptr};
          ::execv(argv[0], argv);
          return 127;
        },
        options));
    local_.CloseWrite();
    if (door_end >= 0) ::close(door_end);
    if (!stdio) console_ = child_->OpenChildTerminal();
    if (listener_) {
      caller_ = listener_->Accept(5000);
      ASSERT_GE(caller_, 0) << "the door never connected";
    }
  }

  // Reads the caller's line until marker has come after what was read
  // before; false when it does not come within the time.
  bool ReadUntil(std::string_view marker, int timeout_ms = 5000) {
    const std::size_t from = received_.size();
    const auto until = Clock::now() + milliseconds(timeout_ms);
    while (received_.find(marker, from) == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<milliseconds>(until - Clock::now())
              .count();
      if (left <= 0 || !ReadSome(static_cast<int>(left))) return false;
    }
    return true;
  }

  // Reads what is left on the caller's line until it ends or goes quiet.
  void ReadRest() {
    while (ReadSome(100)) {
    }
  }

  void Type(std::string_view keys) {
    ASSERT_EQ(::write(caller_, keys.data(), keys.size()),
              static_cast<ssize_t>(keys.size()));
  }

  // The caller drops the line; reset says a TCP connection ends with a reset,
  // as a dropped one does, rather than in order.
  void HangUp(bool reset) {
    if (kind_ == Kind::kTcp && reset) {
      const linger abort{1, 0};
      ::setsockopt(caller_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    ::close(caller_);
    caller_ = -1;
  }

  // The door's exit code, or -1 when it has not ended within the time.
  int WaitForExit(int timeout_ms) { return child_->Wait(timeout_ms); }

  // Everything the door wrote to its standard output and error.
  std::string LocalOutput() { return local_.ReadAll(500); }

  // Whether the terminals the door used are as they were before. A caller's
  // pty that has been hung up has no settings left to look at.
  void ExpectTerminalsRestored() {
    termios now;
    if (caller_slave_ >= 0 && caller_ >= 0) {
      ASSERT_EQ(::tcgetattr(caller_slave_, &now), 0);
      EXPECT_TRUE(SameSettings(caller_before_, now)) << "the caller's pty";
    }
    if (console_ >= 0) {
      // As the test's terminal starts: line editing, echo and signals on.
      ASSERT_EQ(::tcgetattr(console_, &now), 0);
      EXPECT_EQ(now.c_lflag & (ICANON | ECHO | ISIG),
                tcflag_t(ICANON | ECHO | ISIG))
          << "the sysop's terminal";
      EXPECT_EQ(now.c_iflag & ICRNL, tcflag_t(ICRNL)) << "the sysop's terminal";
    }
  }

  const std::string& Received() const { return received_; }
  Kind kind() const { return kind_; }
  /// What the door wrote on the sysop's terminal (before the banner).
  const std::string& SysopScreen() const { return child_->Output(); }
  const TempDir& node() const { return node_; }

 private:
  // Reads what the caller's line holds, waiting up to timeout_ms; false when
  // nothing came or the line has ended.
  bool ReadSome(int timeout_ms) {
    pollfd p{caller_, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return false;
    char buffer[4096];
    const ssize_t got = ::read(caller_, buffer, sizeof buffer);
    if (got <= 0) return false;
    received_.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  Kind kind_;
  TempDir node_;
  std::string door_;
  Pipe local_;
  std::optional<Child> child_;
  int caller_ = -1;
  int caller_slave_ = -1;
  int console_ = -1;
  std::optional<LoopbackListener> listener_;
  termios caller_before_{};
  std::string received_;
};

// Up to the colour screen: the banner first, then yes to ANSI. A telnet
// caller's terminal also negotiates.
void ThroughTheBanner(Visit& visit) {
  ASSERT_TRUE(visit.ReadUntil(kAnsiQuestion)) << Printable(visit.Received());
  EXPECT_EQ(visit.Received().substr(0, kBannerStart.size()), kBannerStart)
      << "the banner comes first: " << Printable(visit.Received());
  if (visit.kind() == Kind::kTelnetSocket) {
    visit.Type(std::string("\377\373\030\377\375\001Y", 7));
  } else {
    visit.Type("Y");
  }
}

// The local screen ends with the hang-up's status block; with stdio there
// is no local screen.
void ExpectHangUpBlock(Visit& visit) {
  if (visit.kind() == Kind::kStdio) return;
  const std::string local = visit.LocalOutput();
  EXPECT_EQ(Printable(local.substr(
                local.size() - std::min(local.size(), kHangUpBlock.size()))),
            Printable(kHangUpBlock));
}

// On to the main menu: a colour, in lower case.
void ToTheMainMenu(Visit& visit) {
  ASSERT_NO_FATAL_FAILURE(ThroughTheBanner(visit));
  ASSERT_TRUE(visit.ReadUntil(kColorPrompt)) << Printable(visit.Received());
  visit.Type("c");
  ASSERT_TRUE(visit.ReadUntil(kMainMenuPrompt)) << Printable(visit.Received());
}

class RemoteVisitTest : public ::testing::TestWithParam<Kind> {};

TEST_P(RemoteVisitTest, FromTheBannerToX) {
  Visit visit(GetParam());
  ASSERT_NO_FATAL_FAILURE(visit.Start());
  ASSERT_NO_FATAL_FAILURE(ToTheMainMenu(visit));
  visit.Type("C");  // papers 6 to 10
  ASSERT_TRUE(visit.ReadUntil(kPaperPrompt)) << Printable(visit.Received());
  // Enter, any other key: back to the main menu. A telnet terminal sends it
  // as CR NUL, which must come as one key: a second one would show as one
  // more cursor move on the main menu.
  visit.Type(GetParam() == Kind::kTelnetSocket ? std::string("\r\0", 2) : "\r");
  ASSERT_TRUE(visit.ReadUntil(kMainMenuPrompt)) << Printable(visit.Received());
  visit.Type("x");
  ASSERT_TRUE(visit.ReadUntil(kAfterX)) << Printable(visit.Received());
  EXPECT_EQ(visit.WaitForExit(5000), 0);
  visit.ReadRest();
  const std::string& received = visit.Received();
  EXPECT_EQ(Printable(received.substr(received.rfind(kMainMenuPrompt) +
                                      kMainMenuPrompt.size())),
            Printable(kAfterX))
      << "after X, the farewell and nothing else";
  if (GetParam() != Kind::kStdio) {
    // The local screen shows what the caller was sent, then the release.
    EXPECT_EQ(Printable(visit.LocalOutput()),
              Printable(received + std::string(kDeinitBlock)));
  }
  visit.ExpectTerminalsRestored();
}

TEST_P(RemoteVisitTest, NoAnsiSendsTheCallerBackWithNothingAfterTheApology) {
  Visit visit(GetParam());
  ASSERT_NO_FATAL_FAILURE(visit.Start());
  ASSERT_TRUE(visit.ReadUntil(kAnsiQuestion)) << Printable(visit.Received());
  visit.Type("n");
  EXPECT_EQ(visit.WaitForExit(5000), 0);
  visit.ReadRest();
  const std::string& received = visit.Received();
  const std::size_t asked = received.find(kAnsiQuestion) + kAnsiQuestion.size();
  EXPECT_EQ(Printable(received.substr(asked)),
            Printable("\r\n\r\nSorry, Quorvane requires ANSI!\r\n"
                      "Taking you back to the BBS...\r\n"));
  if (GetParam() != Kind::kStdio) {
    EXPECT_EQ(
        Printable(visit.LocalOutput()),
        Printable(received + "\r\n\r\n\364 Corvel v2.1\r\n"
                             "\365 Fossil Driver de-initialized.\r\n\r\n"));
  }
  visit.ExpectTerminalsRestored();
}

TEST_P(RemoteVisitTest, HangingUpAtTheMainMenuEndsTheDoorAtOnce) {
  Visit visit(GetParam());
  ASSERT_NO_FATAL_FAILURE(visit.Start());
  ASSERT_NO_FATAL_FAILURE(ToTheMainMenu(visit));
  const auto hung_up = Clock::now();
  visit.HangUp(false);
  EXPECT_EQ(visit.WaitForExit(2000), 1);
  EXPECT_LT(Clock::now() - hung_up, kHangUpSeen);
  ExpectHangUpBlock(visit);
  visit.ExpectTerminalsRestored();
}

TEST_P(RemoteVisitTest, HangingUpInTheMiddleOfAScreenEndsTheDoorAtOnce) {
  struct Moment {
    const char* where;
    bool at_main_menu;
    const char* key;
  };
  // The colour screen after the ANSI answer; the foreword, the longest
  // screen, after A on the main menu.
  for (const Moment moment : {Moment{"colour screen", false, nullptr},
                              Moment{"foreword", true, "A"}}) {
    SCOPED_TRACE(moment.where);
    Visit visit(GetParam());
    ASSERT_NO_FATAL_FAILURE(visit.Start());
    if (moment.at_main_menu) {
      ASSERT_NO_FATAL_FAILURE(ToTheMainMenu(visit));
      visit.Type(moment.key);
    } else {
      ASSERT_NO_FATAL_FAILURE(ThroughTheBanner(visit));
    }
    // The screen starts coming, and the caller is gone.
    const auto hung_up = Clock::now();
    visit.HangUp(true);
    EXPECT_EQ(visit.WaitForExit(2000), 1);
    EXPECT_LT(Clock::now() - hung_up, kHangUpSeen);
    ExpectHangUpBlock(visit);
    visit.ExpectTerminalsRestored();
  }
}

TEST(RemoteStartTest, NobodyListeningIsTheDriversFailureAndError01) {
  Visit visit(Kind::kTcp);
  ASSERT_NO_FATAL_FAILURE(visit.Start(false));
  EXPECT_EQ(visit.WaitForExit(5000), 1);
  const std::string screen = visit.SysopScreen();
  EXPECT_NE(screen.find("\r\n\r\n\364 Corvel v2.1\r\n"
                        "\365 Error initializing COM1.\r\n"
                        "* ERROR 01 occurred on "),
            std::string::npos)
      << Printable(screen);
  EXPECT_EQ(visit.node().Read("error.log").substr(0, 23),
            "* ERROR 01 occurred on ");
}

INSTANTIATE_TEST_SUITE_P(EveryLine, RemoteVisitTest,
                         ::testing::Values(Kind::kTcp, Kind::kPty, Kind::kStdio,
                                           Kind::kSocket, Kind::kTelnetSocket),
                         [](const auto& info) {
                           std::string name = KindName(info.param);
                           for (char& c : name)
                             if (c == ':' || c == ',') c = '_';
                           return name;
                         });

}  // namespace
