// SPDX-License-Identifier: MIT
// Remote visits through the built program, over every kind of line a BBS
// hands its caller over: a TCP connection the door opens, a pseudo-terminal
// bridge, standard input and output on a pty left in cooked mode, an
// inherited socket, plain and carrying raw telnet, and a Unix socket.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/door32_sys.h"
#include "tests/support/printable.h"
#include "tests/support/screens.h"
#include "tests/support/visit.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The door tests the carrier once a second while it waits for a key (every
// hundredth poll of 10 ms), so a hang-up there ends it in a second and a bit.
constexpr milliseconds kHangUpSeen{1500};

// Starts the door as Synchronet starts it, on the visit's line.
void Start(Visit& visit) {
  visit.WriteDoorSys(SynchronetDoorSys());
  ASSERT_TRUE(visit.Start()) << "the door never connected";
}

// Up to the colour screen: the banner first, then yes to ANSI. A telnet
// caller's terminal also negotiates.
void ThroughTheBanner(Visit& visit) {
  ASSERT_TRUE(visit.ReadUntil(kAnsiQuestionMarker))
      << Printable(visit.Received());
  EXPECT_EQ(Printable(visit.Received()), Printable(kBanner))
      << "the banner comes first";
  if (visit.line() == Line::kFdTelnet) {
    visit.Type(std::string("\377\373\030\377\375\001Y", 7));
  } else {
    visit.Type("Y");
  }
}

// N to the ANSI question: the door sends the refusal, nothing after it,
// and ends with 0.
void RefuseAnsi(Visit& visit) {
  ASSERT_TRUE(visit.ReadUntil(kAnsiQuestionMarker))
      << Printable(visit.Received());
  visit.Type("n");
  EXPECT_EQ(visit.Wait(5000), 0);
  visit.ReadRest();
  EXPECT_EQ(Printable(visit.Received()),
            Printable(std::string(kBanner) + std::string(kAnsiRefusal)));
}

// On to the main menu: a colour, in lower case.
void ToTheMainMenu(Visit& visit) {
  ASSERT_NO_FATAL_FAILURE(ThroughTheBanner(visit));
  ASSERT_TRUE(visit.ReadUntil(kColorPromptMarker))
      << Printable(visit.Received());
  visit.Type("c");
  ASSERT_TRUE(visit.ReadUntil(kMainMenuPrompt)) << Printable(visit.Received());
}

// On to the group menu of papers 6 to 10 (C on the main menu).
void ToGroupMenuC(Visit& visit) {
  ASSERT_NO_FATAL_FAILURE(Start(visit));
  ASSERT_NO_FATAL_FAILURE(ToTheMainMenu(visit));
  visit.Type("C");
  ASSERT_TRUE(visit.ReadUntil(kGroupPromptMarker))
      << Printable(visit.Received());
}

class RemoteVisitTest : public ::testing::TestWithParam<Line> {};

TEST_P(RemoteVisitTest, FromTheBannerToX) {
  Visit visit(GetParam());
  ASSERT_NO_FATAL_FAILURE(ToGroupMenuC(visit));
  // Enter, any other key: back to the main menu. A telnet terminal sends it
  // as CR NUL, which must come as one key: a second one would show as one
  // more cursor move on the main menu.
  visit.Type(GetParam() == Line::kFdTelnet ? std::string("\r\0", 2) : "\r");
  ASSERT_TRUE(visit.ReadUntil(kMainMenuPrompt)) << Printable(visit.Received());
  visit.Type("x");
  // The menu's clear, then the farewell screen's own.
  const std::string after_x = "\033[2J" + std::string(kFarewell);
  ASSERT_TRUE(visit.ReadUntil(after_x)) << Printable(visit.Received());
  EXPECT_EQ(visit.Wait(5000), 0);
  visit.ReadRest();
  const std::string& received = visit.Received();
  EXPECT_EQ(Printable(received.substr(received.rfind(kMainMenuPrompt) +
                                      kMainMenuPrompt.size())),
            Printable(after_x))
      << "after X, the farewell and nothing else";
  if (!OnStdio(GetParam())) {
    // The local screen shows what the caller was sent, then the release.
    EXPECT_EQ(Printable(visit.LocalOutput()),
              Printable(received + std::string(kPortReleasedBlock) +
                        std::string(kComPortReleasedLine)));
  }
  EXPECT_EQ(visit.TerminalsProblem(), "");
  EXPECT_EQ(visit.NodeFilesProblem(), "");
}

TEST_P(RemoteVisitTest, EnterAsCrLfAtAPapersPauseTurnsOnePage) {
  Visit visit(GetParam());
  ASSERT_NO_FATAL_FAILURE(ToGroupMenuC(visit));
  visit.Type("A");  // No. 6, many pages long
  ASSERT_TRUE(visit.ReadUntil(kQuitPromptMarker))
      << Printable(visit.Received());
  const std::size_t first_page = visit.Received().size();
  // A terminal's Enter, as telnet clients and many terminals send it.
  visit.Type("\r\n");
  ASSERT_TRUE(visit.ReadUntil(kQuitPromptMarker))
      << Printable(visit.Received());
  visit.ReadRest();
  const std::string after = visit.Received().substr(first_page);
  EXPECT_EQ(after.find(kQuitPromptMarker), after.rfind(kQuitPromptMarker))
      << "one page, not two: " << Printable(after);
  visit.Type("q");
  ASSERT_TRUE(visit.ReadUntil(kMainMenuPrompt)) << Printable(visit.Received());
}

TEST_P(RemoteVisitTest, NoAnsiSendsTheCallerBackWithNothingAfterTheApology) {
  Visit visit(GetParam());
  ASSERT_NO_FATAL_FAILURE(Start(visit));
  ASSERT_NO_FATAL_FAILURE(RefuseAnsi(visit));
  if (!OnStdio(GetParam())) {
    EXPECT_EQ(
        Printable(visit.LocalOutput()),
        Printable(visit.Received() + std::string(kPortReleasedBlock) + "\r\n"));
  }
  EXPECT_EQ(visit.TerminalsProblem(), "");
}

TEST_P(RemoteVisitTest, HangingUpAtAPromptOrMidScreenEndsTheDoorAtOnce) {
  struct Moment {
    const char* where;
    bool at_main_menu;
    const char* key;  // typed there, so that a screen starts coming
    bool reset;       // a TCP line drops with a reset, or ends in order
  };
  // clang-format off
  const Moment moments[] = {
    // Waiting for a key: seen at the next test of the carrier.
    {"main menu's prompt", true,  nullptr, false},
    // The colour screen after the ANSI answer; the foreword, the longest
    // screen, after A on the main menu.
    {"colour screen",      false, nullptr, true},
    {"foreword",           true,  "A",     true},
  };
  // clang-format on
  for (const Moment& moment : moments) {
    SCOPED_TRACE(moment.where);
    Visit visit(GetParam());
    ASSERT_NO_FATAL_FAILURE(Start(visit));
    if (moment.at_main_menu) {
      ASSERT_NO_FATAL_FAILURE(ToTheMainMenu(visit));
    } else {
      ASSERT_NO_FATAL_FAILURE(ThroughTheBanner(visit));
    }
    if (moment.key != nullptr) visit.Type(moment.key);
    visit.HangUp(moment.reset);
    EXPECT_EQ(visit.Wait(2000), 1);
    EXPECT_LT(visit.EndedAfterHangUp(), kHangUpSeen);
    // The local screen ends with the hang-up's status block; with stdio
    // there is no local screen.
    if (!OnStdio(GetParam())) {
      EXPECT_EQ(PrintableTail(visit.LocalOutput(), kHangUpBlock.size()),
                Printable(kHangUpBlock));
    }
    EXPECT_EQ(visit.TerminalsProblem(), "");
  }
}

TEST(ForewordTest, ComesAsItsTwoPagesWithEveryParagraphApart) {
  Visit visit(Line::kTcp);
  ASSERT_NO_FATAL_FAILURE(Start(visit));
  ASSERT_NO_FATAL_FAILURE(ToTheMainMenu(visit));
  const std::size_t menu_end = visit.Received().size();
  visit.Type("A");
  ASSERT_TRUE(visit.ReadUntil(kQuitPromptMarker))
      << Printable(visit.Received());
  // The menu's clear, then the page's own, its position and the colour
  // chosen (C, yellow); the page's last line ends where the prompt begins.
  EXPECT_EQ(
      Printable(visit.Received().substr(menu_end)),
      Printable(
          "\033[2J\033[2J\033[1;1H\033[1;33m"
          "THE FEDERALIST PAPERS: A FOREWORD\r\n"
          "\r\n"
          "The Federalist Papers are 85 essays written in 1787 and 1788 to\r\n"
          "persuade the people of New York to ratify the new Constitution "
          "of\r\n"
          "the United States, which the convention at Philadelphia had "
          "signed\r\n"
          "on September 17, 1787. The first appeared on October 27, 1787, "
          "in\r\n"
          "the Independent Journal; the essays came out several a week in "
          "the\r\n"
          "New York newspapers, the Independent Journal, the New York "
          "Packet\r\n"
          "and the Daily Advertiser, and were collected in two volumes as "
          "\"The\r\n"
          "Federalist\" in 1788, where the last eight were first printed.\r\n"
          "\r\n"
          "All of them were signed \"Publius\". Behind the name stood three "
          "men:\r\n"
          "Alexander Hamilton of New York, who planned the series and wrote\r\n"
          "most of it; James Madison of Virginia, who wrote about a third; "
          "and\r\n"
          "John Jay of New York, who wrote five, his part cut short by "
          "illness.\r\n"
          "Who wrote a few of the papers was long disputed between Hamilton "
          "and\r\n"
          "Madison.\r\n"
          "\r\n"
          "The essays explain the plan of the Constitution part by part and\r\n"
          "answer its critics, and they are still read as one of the best\r\n"
          "accounts of what the framers meant; courts and historians "
          "still\r\n"
          "turn to them for it.\r\n" +
          kQuitPrompt));
  const std::size_t first_page_end = visit.Received().size();
  visit.Type(" ");
  ASSERT_TRUE(visit.ReadUntil(kAnyKeyPromptMarker))
      << Printable(visit.Received());
  const std::string second_page = visit.Received().substr(first_page_end);
  EXPECT_TRUE(second_page.starts_with(
      "\033[2J\033[1;1H\033[1;33mHOW TO USE THIS DOOR\r\n"
      "\r\n"
      "The main menu lists this foreword (A), seventeen group menus of\r\n"))
      << Printable(second_page);
  EXPECT_TRUE(second_page.ends_with(
      "press S on the main menu and pick one of the eight colours." +
      kAnyKeyPrompt))
      << Printable(second_page);
  visit.Type(" ");
  ASSERT_TRUE(visit.ReadUntil(kMainMenuPrompt)) << Printable(visit.Received());
}

TEST(LocalCopyTest, TheSettingTurnsTheLocalCopyOffOrSendsItToAFile) {
  TempDir logs;
  const std::string file = logs.File("local-copy.log");
  // The setting in the environment, or in the settings file with the BBS's
  // command line and environment as they were.
  logs.Write("off.conf", "# no copy\nVOSK11D_LOCAL_COPY=off\n");
  logs.Write("file.conf", "VOSK11D_LOCAL_COPY=" + file + "\n");
  for (const std::string& setting :
       {std::string("VOSK11D_LOCAL_COPY=off"), "VOSK11D_LOCAL_COPY=" + file,
        "VOSK11D_CONF=" + logs.File("off.conf"),
        "VOSK11D_CONF=" + logs.File("file.conf")}) {
    SCOPED_TRACE(setting);
    Visit visit(Line::kTcp);
    visit.WriteDoorSys(SynchronetDoorSys());
    ASSERT_TRUE(visit.Start({setting}));
    // The caller's bytes are as ever; standard output gets none of the copy.
    ASSERT_NO_FATAL_FAILURE(RefuseAnsi(visit));
    EXPECT_EQ(Printable(visit.LocalOutput()), "");
  }
  const std::string one_copy = std::string(kBanner) +
                               std::string(kAnsiRefusal) +
                               std::string(kPortReleasedBlock) + "\r\n";
  EXPECT_EQ(Printable(logs.Read("local-copy.log")),
            Printable(one_copy + one_copy));
}

// A BBS daemon starts the door with no terminal, its standard output and
// error going into its own log: with the local copy off, not a byte of the
// local screen goes there (the start-up lines, the clears, the status
// blocks, ERROR 01); set to a file, they all go into it.
TEST(LocalCopyTest, WithoutATerminalTheSettingHoldsForTheWholeLocalScreen) {
  struct Case {
    const char* what;
    bool visit;  // a caller answers No to ANSI; else a port-map mistake
  };
  const Case cases[] = {{"a visit", true}, {"a port-map mistake", false}};
  for (const Case& c : cases) {
    for (const char* setting : {"off", "file", ""}) {
      SCOPED_TRACE(std::string(c.what) + ", local copy " + setting);
      DoorNode node;
      node.Write("door.sys", kShortDoorSys);
      TempDir logs;
      LoopbackListener caller;
      Pipe out;
      ChildOptions options;
      options.terminal = false;
      options.descriptors = {{0, -1}, {1, out.write}, {2, out.write}};
      options.environment = {
          "FOSSIL_COM1=" + (c.visit ? caller.Line() : "tcp:127.0.0.1"),
          "VOSK11D_LOG=" + logs.File("sysop.log"),
          "VOSK11D_LOCAL_COPY=" + (std::string(setting) == "file"
                                       ? logs.File("copy")
                                       : std::string(setting))};
      Child door = node.Start({"DOOR"}, options);
      out.CloseWrite();
      if (c.visit) {
        const int line = caller.Accept(5000);
        ASSERT_GE(line, 0);
        std::string received;
        char buffer[4096];
        while (received.find(kAnsiQuestionMarker) == std::string::npos) {
          pollfd readable{line, POLLIN, 0};
          ASSERT_EQ(::poll(&readable, 1, 5000), 1) << Printable(received);
          const ssize_t got = ::read(line, buffer, sizeof buffer);
          ASSERT_GT(got, 0) << Printable(received);
          received.append(buffer, static_cast<std::size_t>(got));
        }
        ASSERT_EQ(::write(line, "n", 1), 1);
        EXPECT_EQ(door.Wait(10000), 0);
        ::close(line);
      } else {
        EXPECT_EQ(door.Wait(10000), 1);
      }
      const std::string daemon_got = out.ReadAll();
      const std::string copy = logs.Read("copy");
      const std::string first =
          c.visit ? "Fossil driver initialized." : "Error initializing COM1.";
      if (std::string(setting) == "off") {
        EXPECT_EQ(Printable(daemon_got), "");
        EXPECT_EQ(copy, "");
      } else if (std::string(setting) == "file") {
        EXPECT_EQ(Printable(daemon_got), "");
        EXPECT_NE(copy.find(first), std::string::npos) << Printable(copy);
        EXPECT_NE(copy.find("\033[2J"), std::string::npos) << Printable(copy);
      } else {
        EXPECT_NE(daemon_got.find(first), std::string::npos)
            << Printable(daemon_got);
      }
      // The causes are in the log whatever the copy.
      EXPECT_NE(logs.Read("sysop.log").find("end: exit code "),
                std::string::npos);
    }
  }
}

TEST(RemoteStartTest, NobodyListeningIsTheDriversFailureAndError01) {
  for (const Line line : {Line::kTcp, Line::kUnix}) {
    SCOPED_TRACE(LineName(line));
    Visit visit(line);
    visit.StartWithNobodyListening();
    EXPECT_EQ(visit.Wait(5000), 1);
    const std::string screen = visit.SysopScreen();
    EXPECT_NE(screen.find(std::string(kStatusBlockHead) +
                          "\365 Error initializing COM1.\r\n"
                          "* ERROR 01 occurred on "),
              std::string::npos)
        << Printable(screen);
    EXPECT_EQ(visit.node().Read("error.log").substr(0, 23),
              "* ERROR 01 occurred on ");
  }
}

TEST(RemoteStartTest, AnFdTheBbsDidNotPassIsError01) {
  // FOSSIL_COM1=fd:3 with nothing at 3: not the door's own pipe or terminal
  // taken for the caller, but the driver's failure.
  DoorNode node;
  node.Write("door.sys", kShortDoorSys);
  ChildOptions options;
  options.close_others = true;
  options.environment = {"FOSSIL_COM1=fd:3"};
  Child door = node.Start({"DOOR"}, options);
  EXPECT_EQ(door.Wait(5000), 1);
  EXPECT_NE(door.Output().find(" Error initializing COM1.\r\n"),
            std::string::npos)
      << Printable(door.Output());
  EXPECT_EQ(node.Read("error.log").substr(0, 23), "* ERROR 01 occurred on ");
}

TEST(RemoteStartTest, ADevicePathThatIsNoTerminalIsRefusedAndNeverWritten) {
  // Only a serial port or a pseudo-terminal is a line: a file, a named pipe
  // or a device such as /dev/zero is refused with its cause, as error 01,
  // and never read or written.
  TempDir files;
  const std::string kept = "a sysop's file, not a line\r\n";
  files.Write("file", kept);
  ASSERT_EQ(::mkfifo(files.File("fifo").c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string cause;
  };
  const Case cases[] = {
      {files.File("file"), "a regular file, not a serial port or terminal"},
      {files.File("fifo"), "a named pipe, not a serial port or terminal"},
      {files.path(), "a directory, not a serial port or terminal"},
      {"/dev/zero", "a device that is not a serial port or terminal"},
      {"/dev/null", "a device that is not a serial port or terminal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    DoorNode node;
    node.Write("door.sys", kShortDoorSys);
    ChildOptions options;
    options.environment = {"FOSSIL_COM1=" + c.path,
                           "VOSK11D_LOG=" + node.File("sysop.log")};
    Child door = node.Start({"DOOR"}, options);
    EXPECT_EQ(door.Wait(10000), 1);
    EXPECT_NE(door.Output().find(" Error initializing COM1.\r\n"),
              std::string::npos)
        << Printable(door.Output());
    EXPECT_EQ(node.Read("error.log").substr(0, 23), "* ERROR 01 occurred on ");
    const std::vector<std::string> lines =
        SysopLogLines(node.Read("sysop.log"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(),
              "end: exit code 1: FOSSIL_COM1=" + c.path + ": " + c.cause);
  }
  EXPECT_EQ(files.Read("file"), kept);
}

TEST(RemoteStartTest, AHangUpWhileTheLineOpensEndsTheDoorAsAHangUp) {
  // A Unix listener whose backlog is full and that never accepts: the
  // connect waits, and the BBS's SIGTERM ends the door at once as the
  // hang-up it is, with no error 01 for it.
  DoorNode node;
  node.Write("door.sys", kShortDoorSys);
  const std::string path = node.File("full.sock");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());
  const auto* at = reinterpret_cast<const sockaddr*>(&address);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(::bind(listener, at, sizeof address), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  const int waiting =
      ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  ASSERT_EQ(::connect(waiting, at, sizeof address), 0);  // the backlog, full
  ChildOptions options;
  options.environment = {"FOSSIL_COM1=unix:" + path};
  Child door = node.Start({"DOOR"}, options);
  ::usleep(500000);
  ASSERT_TRUE(door.Running());
  const auto signalled = std::chrono::steady_clock::now();
  ::kill(door.pid(), SIGTERM);
  EXPECT_EQ(door.Wait(5000), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - signalled,
            std::chrono::seconds(1));
  EXPECT_EQ(node.Read("error.log"), "");
  ::close(waiting);
  ::close(listener);
}

TEST(RemoteStartTest, AnFdThatIsAlsoStandardOutputGetsEachScreenOnce) {
  // fd:0 where standard output is the same socket: the local copy would
  // reach the caller a second time.
  DoorNode node;
  node.Write("door.sys", kShortDoorSys);
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  ChildOptions options;
  options.descriptors = {{0, pair[1]}, {1, pair[1]}};
  options.environment = {"FOSSIL_COM1=fd:0"};
  Child door = node.Start({"DOOR"}, options);
  ::close(pair[1]);
  std::string received;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (received.find(kAnsiQuestionMarker) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    pollfd in{pair[0], POLLIN, 0};
    if (::poll(&in, 1, 100) <= 0) continue;
    char bytes[4096];
    const ssize_t got = ::read(pair[0], bytes, sizeof bytes);
    if (got <= 0) break;
    received.append(bytes, static_cast<std::size_t>(got));
  }
  ASSERT_NE(received.find(kAnsiQuestionMarker), std::string::npos)
      << Printable(received);
  EXPECT_EQ(Printable(received), Printable(std::string(kBanner)));
  ASSERT_EQ(::write(pair[0], "n", 1), 1);
  EXPECT_EQ(door.Wait(10000), 0);
  ::close(pair[0]);
}

TEST(RemoteStartTest, ALineOnStandardInputIsNoKeyboardAndOnItsOutputNoScreen) {
  // The caller's socket as descriptor 0: the door has no local keyboard,
  // so the caller's bytes reach the driver alone, telnet decoded; where it
  // is standard error too (inetd's way, with no terminal), the start-up
  // lines have no screen and never reach the caller, also where DOOR32.SYS
  // names the socket and the door learns it only after those lines. What
  // the caller typed ahead, a telnet command and a Ctrl-C, is the driver's:
  // the Ctrl-C answers the ANSI question, as any key but N does.
  struct Case {
    const char* what;
    const char* map;
    bool inetd;  // the socket on 0, 1 and 2, and no terminal
    const char* keyword;
    const char* drop_file;
    std::string_view drop_bytes;
  };
  // DOOR32.SYS naming handle 0, as Mystic writes it.
  const Door32Fixture& mystic = kDoor32Fixtures[0];
  ASSERT_EQ(mystic.handle, 0) << mystic.bbs;
  const Case cases[] = {
      {"socket on standard input only", "fd:0,telnet", false, "DOOR",
       "door.sys", kShortDoorSys},
      {"socket on 0, 1 and 2", "fd:0", true, "DOOR", "door.sys", kShortDoorSys},
      {"socket on 0, 1 and 2, named by DOOR32.SYS", "door32", true, "DR32",
       "door32.sys", mystic.bytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoorNode node;
    node.Write(c.drop_file, c.drop_bytes);
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const std::string typed_ahead = "\377\375B\003";
    ASSERT_EQ(::write(pair[0], typed_ahead.data(), typed_ahead.size()),
              static_cast<ssize_t>(typed_ahead.size()));
    Pipe local;
    ChildOptions options;
    options.terminal = !c.inetd;
    options.descriptors = {{0, pair[1]}};
    for (const int fd : {1, 2})
      options.descriptors.push_back({fd, c.inetd ? pair[1] : local.write});
    options.environment = {std::string("FOSSIL_COM1=") + c.map};
    Child door = node.Start({c.keyword}, options);
    ::close(pair[1]);
    local.CloseWrite();
    const std::string received =
        ReadUntilMarker(pair[0], kColorPromptMarker, 10000);
    EXPECT_TRUE(received.starts_with(kBanner)) << Printable(received);
    EXPECT_NE(received.find(kColorPromptMarker), std::string::npos)
        << Printable(received);
    ::close(pair[0]);  // the caller hangs up
    const int code = door.Wait(10000);
    EXPECT_EQ(code, 1) << Printable(door.Output());
  }
}

INSTANTIATE_TEST_SUITE_P(EveryLine, RemoteVisitTest,
                         ::testing::ValuesIn(kEveryLine), [](const auto& info) {
                           return std::string(LineName(info.param));
                         });

}  // namespace
