// SPDX-License-Identifier: MIT
// The sysop log: every failure leaves a line naming its cause in the file
// that VOSK11D_LOG names, also where the door's terminal is the caller's
// (FOSSIL_COM1=stdio) and nothing may show there.

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/door32_sys.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/printable.h"
#include "tests/support/private_resolver.h"
#include "tests/support/screens.h"
#include "tests/support/visit.h"

namespace {

namespace fs = std::filesystem;

// A node with its drop file; the door started with the log in a file.
struct LoggedNode {
  LoggedNode() { node.Write("door.sys", kShortDoorSys); }

  Child Start(const std::vector<std::string>& arguments, const std::string& map,
              bool terminal = true,
              std::function<bool()> before_exec = nullptr) {
    ChildOptions options;
    options.terminal = terminal;
    options.before_exec = std::move(before_exec);
    options.environment = {"VOSK11D_LOG=" + logs.File("sysop.log"),
                           "PATH=/nonexistent", "FOSSIL_COM1=" + map};
    return node.Start(arguments, options);
  }

  // The lines of the log, each without its time and process number.
  std::vector<std::string> Lines() const {
    return SysopLogLines(logs.Read("sysop.log"));
  }

  // The one end line; empty when there is not exactly one.
  std::string EndLine() const {
    std::string found;
    int count = 0;
    for (const std::string& line : Lines())
      if (line.starts_with("end: ")) {
        found = line;
        ++count;
      }
    return count == 1 ? found : std::string();
  }

  DoorNode node;
  TempDir logs;
};

TEST(SysopLogTest, FailuresUnderStdioSayTheirCauseInTheLogAndNothingOnScreen) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::string end;  // the end line, or its beginning when it names paths
  };
  const Case cases[] = {
      {"no text store",
       {"DOOR"},
       "end: exit code 1: text store vosk11d.ovr not found (looked in: "},
      {"a keyword cut short by the BBS",
       {"DOO"},
       "end: exit code 1: unknown keyword: the BBS passed `DOO` (DOOR, DR32, "
       "WILD, SPIT, PCB4 or LOCL)"},
      {"an altered program file", {"DOOR"}, "end: exit code 0: program file "},
      {"no drop file",
       {"DOOR"},
       "end: exit code 1: drop file door.sys not found in "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoggedNode node;
    const std::string what = c.what;
    if (what == "no text store") fs::remove(node.node.File("vosk11d.ovr"));
    if (what == "no drop file") fs::remove(node.node.File("door.sys"));
    if (what == "an altered program file") {
      // A changed byte of the stamp note's checksum: any change of code or
      // data fails the same way.
      std::string program = node.node.Read("vosk11d");
      const std::size_t note = program.find(
          std::string("\x08\0\0\0\x08\0\0\0\x01\0\0\0vosk11d\0", 20));
      ASSERT_NE(note, std::string::npos);
      program[note + 20] ^= 1;
      std::ofstream(node.node.door(), std::ios::trunc | std::ios::binary)
          << program;
    }
    Child door = node.Start(c.arguments, "stdio");
    // The usage screen waits for a key, unseen.
    if (what == "a keyword cut short by the BBS") {
      EXPECT_TRUE(door.WaitForRawMode());
      EXPECT_FALSE(door.WaitFor("Valid", 300));
      door.Type("x");
    }
    EXPECT_EQ(door.Wait(8000), what == "an altered program file" ? 0 : 1);
    EXPECT_EQ(Printable(door.Output()), "") << "nothing to the caller";
    const std::string end = node.EndLine();
    EXPECT_TRUE(end.starts_with(c.end)) << end << "\n"
                                        << node.logs.Read("sysop.log");
    ASSERT_FALSE(node.Lines().empty());
    EXPECT_TRUE(node.Lines()[0].starts_with("start: keyword " + c.arguments[0] +
                                            ", in "))
        << node.Lines()[0];
    if (what == "no text store") {
      EXPECT_NE(end.find(node.node.path()), std::string::npos) << end;
    }
    if (what == "an altered program file") {
      EXPECT_EQ(end, "end: exit code 0: program file " + node.node.door() +
                         " is damaged (its checksum does not match): "
                         "install a fresh copy");
    }
    if (what == "no drop file") {
      EXPECT_NE(end.find(node.node.path() + " (ERROR 002)"), std::string::npos)
          << end;
      // The specified lines stay, beside the log's.
      EXPECT_EQ(node.node.Read("error.log").substr(0, 24),
                "* ERROR 002 occurred on ");
    }
  }
}

TEST(SysopLogTest, TheEndLineGivesTheCauseOfItsExitCodeNotTheFirstNoted) {
  // No drop file, the fatal error 002, whose news.dat line then finds the
  // file at the size limit: the standard stop ends the door, not the error.
  LoggedNode node;
  fs::remove(node.node.File("door.sys"));
  node.node.Write("news.dat", std::string(4096, 'x'));
  Child door = node.Start({"DOOR"}, "stdio", true, [] {
    const rlimit limit{4096, 4096};
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  });
  EXPECT_EQ(door.Wait(8000), 101);
  EXPECT_EQ(node.EndLine(),
            "end: exit code 101: runtime error 101, disk write error: "
            "news.dat: File too large, in " +
                fs::canonical(node.node.path()).string())
      << node.logs.Read("sysop.log");
  EXPECT_EQ(node.node.Read("error.log").substr(0, 24),
            "* ERROR 002 occurred on ");
}

TEST(SysopLogTest, EachPortMistakeSaysItsOwnCauseBesideError01) {
  LoopbackListener closed;
  closed.Close();
  struct Case {
    std::string map;
    std::string end;
  };
  const Case cases[] = {
      {closed.Line(), "end: exit code 1: FOSSIL_COM1=" + closed.Line() +
                          ": connection refused"},
      {"/nonexistent/ttyUSB7",
       "end: exit code 1: FOSSIL_COM1=/nonexistent/ttyUSB7: no such file or "
       "directory"},
      {"tcp:127.0.0.1",
       "end: exit code 1: FOSSIL_COM1=tcp:127.0.0.1: not a "
       "port setting"},
      {"fd:7",
       "end: exit code 1: FOSSIL_COM1=fd:7: descriptor 7 is not open: "
       "the BBS passed none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.map);
    LoggedNode node;
    Child door = node.Start({"DOOR"}, c.map);
    EXPECT_EQ(door.Wait(8000), 1);
    EXPECT_TRUE(node.EndLine().starts_with(c.end))
        << node.logs.Read("sysop.log");
    EXPECT_EQ(node.node.Read("error.log").substr(0, 23),
              "* ERROR 01 occurred on ");
    // The sysop's screen shows the driver's failure as before.
    EXPECT_NE(door.Output().find("Error initializing COM1."), std::string::npos)
        << Printable(door.Output());
  }
}

TEST(SysopLogTest, AHostNameThatCannotBeResolvedIsCausedInTheResolversWords) {
  const PrivateResolver resolver(Resolver::kHostsFileOnly);
  if (!resolver.Unavailable().empty()) GTEST_SKIP() << resolver.Unavailable();
  LoggedNode node;
  ChildOptions options;
  options.environment = {"VOSK11D_LOG=" + node.logs.File("sysop.log"),
                         "FOSSIL_COM1=tcp:no-such-host:23"};
  resolver.Enter(&options);
  Child door = node.node.Start({"DOOR"}, options);
  EXPECT_EQ(door.Wait(8000), 1);
  EXPECT_EQ(node.EndLine(),
            "end: exit code 1: FOSSIL_COM1=tcp:no-such-host:23: name or "
            "service not known")
      << node.logs.Read("sysop.log");
  EXPECT_EQ(node.node.Read("error.log").substr(0, 23),
            "* ERROR 01 occurred on ");
}

TEST(SysopLogTest, AVisitLogsItsStartItsLineAndItsEnd) {
  LoggedNode node;
  Child door = node.Start({"DOOR"}, "stdio");
  ASSERT_TRUE(door.WaitFor(kAnsiQuestionMarker)) << Printable(door.Output());
  door.Type("n");
  EXPECT_EQ(door.Wait(8000), 0);
  const std::vector<std::string> lines = node.Lines();
  ASSERT_EQ(lines.size(), 3u) << node.logs.Read("sysop.log");
  // The start line: the drop file read, its age (just written: seconds,
  // however slow the machine), and what it gave.
  const std::string start = "start: keyword DOOR, in " +
                            fs::canonical(node.node.path()).string() +
                            ": read door.sys (door.sys), ";
  const std::string gave =
      " s old: caller \"Jane Doe\", COM1, 38400 baud, remote";
  ASSERT_TRUE(lines[0].starts_with(start)) << lines[0];
  ASSERT_TRUE(lines[0].ends_with(gave)) << lines[0];
  const std::string age = lines[0].substr(
      start.size(), lines[0].size() - start.size() - gave.size());
  EXPECT_EQ(age.find_first_not_of("0123456789"), std::string::npos) << age;
  EXPECT_EQ(lines[1], "COM1 opened: FOSSIL_COM1=stdio");
  EXPECT_EQ(lines[2],
            "end: exit code 0: the caller's terminal shows no ANSI colour");
}

TEST(SysopLogTest, TheStartLineSaysWhatTheDropFileGaveAndWhenItMayBeStale) {
  struct Case {
    const char* what;
    const char* keyword;
    const char* name;
    std::string bytes;
    int minutes_old;
    std::string gave;  // the start line after the directory
  };
  const std::string stale =
      " is older than ten minutes: it may be an earlier caller's (is the "
      "BBS writing another drop-file type, or into another directory?)";
  // clang-format off
  const Case cases[] = {
      {"an earlier caller's DOOR.SYS", "DOOR", "DOOR.SYS", std::string(kShortDoorSys), 30,
       ": read DOOR.SYS (door.sys), 30 min old: caller \"Jane Doe\", COM1, "
       "38400 baud, remote; DOOR.SYS" + stale},
      {"a name to escape, local", "DR32", "door32.sys",
       "0\n0\n0\nBBS\n7\n\"Ann\" \\ \x1b[2J\xe9\n", 3 * 60,
       ": read door32.sys (door32.sys), 3 h old: caller \"\\\"Ann\\\" "
       "\\\\ \\x1b[2J\\xe9\", no port, no rate, local; door32.sys" + stale},
      {"a file of nine minutes", "DR32", "DOOR32.SYS",
       "2\r\n5\r\n19200\r\nBBS\r\n7\r\n\r\nann\r\n", 9,
       ": read DOOR32.SYS (door32.sys), 9 min old: caller \"ann\", COM1, "
       "19200 baud, remote"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoggedNode node;
    fs::remove(node.node.File("door.sys"));
    node.node.Write(c.name, c.bytes);
    fs::last_write_time(node.node.File(c.name),
                        fs::file_time_type::clock::now() -
                            std::chrono::minutes(c.minutes_old) -
                            std::chrono::seconds(10));
    // No line: a remote visit stops at the port, a local one waits at its
    // banner; the start line is out before either.
    Child door = node.Start({c.keyword}, "fd:9");
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (node.logs.Read("sysop.log").find('\n') == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
      ::usleep(20000);
    door.Wait(0);
    const std::vector<std::string> lines = node.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "start: keyword " + std::string(c.keyword) + ", in " +
                            fs::canonical(node.node.path()).string() + c.gave);
  }
}

// Starts the door where there is no system log: in a mount namespace of
// its own, /dev/log (when this machine has one) is hidden under a plain
// file, and the test's var_tmp stands over /var/tmp. Needs the right to
// make one (root, as in CI). The door's exit code; 125 when the namespace
// could not be made.
int RunWithoutSystemLog(const DoorNode& node, const TempDir& var_tmp,
                        ChildOptions options, std::optional<Child>* door,
                        const std::string& keyword = "DOOR") {
  options.environment.push_back("VOSK11D_LOG");
  const std::string plain = var_tmp.File(".not-a-socket");
  var_tmp.Write(".not-a-socket", "");
  const std::string over = var_tmp.path();
  options.before_exec = [plain, over] {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return false;
    if (::access("/dev/log", F_OK) == 0 &&
        ::mount(plain.c_str(), "/dev/log", nullptr, MS_BIND, nullptr) != 0)
      return false;
    return ::mount(over.c_str(), "/var/tmp", nullptr, MS_BIND, nullptr) == 0;
  };
  door->emplace(node.Start({keyword}, options));
  return (*door)->Wait(8000);
}

TEST(SysopLogTest, WithoutASystemLogTheCauseIsOnStandardErrorOrInVarTmp) {
  // Standard error takes the log unless it is the caller's: a terminal, or
  // the socket on 0, 1 and 2 that DOOR32.SYS names as handle 0 (inetd's
  // way), which the caller reads.
  enum class Stderr { kCallersTerminal, kPipe, kCallersSocket };
  struct Case {
    const char* map;
    Stderr stderr_is;
    const char* end;
  };
  const Case cases[] = {
      {"stdio", Stderr::kCallersTerminal,
       "end: exit code 1: text store vosk11d.ovr not found (looked in: "},
      {"tcp:127.0.0.1", Stderr::kPipe,
       "end: exit code 1: FOSSIL_COM1=tcp:127.0.0.1: not a port setting"},
      {"door32", Stderr::kCallersSocket,
       "end: exit code 1: text store vosk11d.ovr not found (looked in: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.map);
    const bool stderr_pipe = c.stderr_is == Stderr::kPipe;
    const bool on_socket = c.stderr_is == Stderr::kCallersSocket;
    const std::string keyword = on_socket ? "DR32" : "DOOR";
    DoorNode node;
    node.Write("door.sys", kShortDoorSys);
    // DOOR32.SYS naming handle 0, as Mystic writes it.
    node.Write("door32.sys", kDoor32Fixtures[0].bytes);
    ASSERT_EQ(kDoor32Fixtures[0].handle, 0);
    if (!stderr_pipe) fs::remove(node.File("vosk11d.ovr"));
    TempDir var_tmp;
    Pipe err;
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    ChildOptions options;
    options.environment = {"FOSSIL_COM1=" + std::string(c.map)};
    if (stderr_pipe) options.descriptors = {{2, err.write}};
    if (on_socket) {
      options.terminal = false;
      options.descriptors = {{0, pair[1]}, {1, pair[1]}, {2, pair[1]}};
    }
    std::optional<Child> door;
    const int code =
        RunWithoutSystemLog(node, var_tmp, options, &door, keyword);
    ::close(pair[1]);
    if (code == 125) GTEST_SKIP() << "no mount namespace may be made here";
    EXPECT_EQ(code, 1);
    err.CloseWrite();
    const std::string file =
        var_tmp.Read("vosk11d-" + std::to_string(::geteuid()) + ".log");
    const std::string text = stderr_pipe ? err.ReadAll() : file;
    const std::string id = "vosk11d[" + std::to_string(door->pid()) + "]: ";
    const std::string first = text.substr(0, text.find('\n'));
    EXPECT_NE(first.find(id + "the system log cannot be reached (/dev/log: "),
              std::string::npos)
        << text;
    EXPECT_TRUE(first.ends_with(stderr_pipe
                                    ? "): the sysop log is written to "
                                      "standard error"
                                    : "): the sysop log is written to "
                                      "/var/tmp/vosk11d-" +
                                          std::to_string(::geteuid()) + ".log"))
        << first;
    EXPECT_NE(text.find(id + "start: keyword " + keyword + ", in "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(id + c.end), std::string::npos) << text;
    if (stderr_pipe) {
      EXPECT_EQ(file, "") << "standard error took it all";
    } else {
      const std::string caller =
          on_socket ? ReadUntilMarker(pair[0], "never sent", 2000)
                    : door->Output();
      EXPECT_EQ(Printable(caller), "") << "nothing to the caller";
    }
    ::close(pair[0]);
  }
}

}  // namespace

TEST(SysopLogTest, ControlBytesInLoggedValuesAreWrittenEscaped) {
  // Each value comes from outside: a line feed in it would start a line
  // of its own that looks like the door's, an ESC would reach the
  // terminal of a sysop who reads the log.
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    const char* directory;  // where the door runs, under the node's
    const char* drop_file;
    std::string bytes;
    std::string first;  // the first line, after the start's directory
                        // where it is a start line
  };
  // clang-format off
  const Case cases[] = {
      {"a keyword, only four letters of which count",
       {"DOOR\nvosk11d[1]: end: exit code 0: the caller left (X)"}, "",
       "door.sys", std::string(kShortDoorSys),
       "start: keyword DOOR\\nvosk11d[1]: end: exit code 0: the caller left "
       "(X), in "},
      {"the node directory's name",
       {"DOOR"}, "node\n\x1b[2Jvosk11d[1]: \xe9", "door.sys",
       std::string(kShortDoorSys),
       "start: keyword DOOR, in "},
      {"a launcher's refusal",
       {"--sysop-log",
        "vosk11d-node: no such directory: a\r\nvosk11d[1]: end\t\x7f\x1b[2J"},
       "", "door.sys", std::string(kShortDoorSys),
       "vosk11d-node: no such directory: a\\r\\nvosk11d[1]: end\\t\\x7f"
       "\\x1b[2J"},
      {"a drop file's field", {"DR32"}, "", "door32.sys",
       "2\r\n5\r\n19200\r\nBBS\r\n7\r\nann\r\nann\r\n8\r\n\x1b[2J\x9b\r\n",
       "start: keyword DR32, in "},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoggedNode node;
    const std::string directory =
        *c.directory ? node.node.File(c.directory) : node.node.path();
    fs::create_directories(directory);
    fs::remove(node.node.File("door.sys"));
    std::ofstream(directory + "/" + c.drop_file, std::ios::binary) << c.bytes;
    ChildOptions options;
    options.directory = directory;
    options.environment = {"VOSK11D_LOG=" + node.logs.File("sysop.log"),
                           "VOSK11D_TIME_LEFT=on", "FOSSIL_COM1=fd:9"};
    Child door = node.node.Start(c.arguments, options);
    EXPECT_NE(door.Wait(8000), -1);
    const std::string text = node.logs.Read("sysop.log");
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << Printable(text);
    const std::vector<std::string> lines = node.Lines();
    ASSERT_FALSE(lines.empty());
    const std::string where = c.arguments[0] == "--sysop-log"
                                  ? std::string()
                                  : fs::canonical(node.node.path()).string();
    if (std::string(c.what) == "the node directory's name") {
      EXPECT_TRUE(lines[0].starts_with(
          c.first + where +
          "/node\\n\\x1b[2Jvosk11d[1]: \\xe9: read door.sys "))
          << Printable(text);
    } else if (std::string(c.what) == "a drop file's field") {
      // The drop file's age, just written: seconds, however slow the machine.
      const std::string read =
          c.first + where + ": read door32.sys (door32.sys), ";
      const std::string gave =
          " s old: caller \"ann\", COM1, 19200 baud, remote; "
          "VOSK11D_TIME_LEFT=on: line 9 \"\\x1b[2J\\x9b\" of door32.sys is "
          "no time left that makes sense (0, negative or more than a day), "
          "so none is kept";
      ASSERT_TRUE(lines[0].starts_with(read)) << Printable(text);
      ASSERT_TRUE(lines[0].ends_with(gave)) << Printable(text);
      const std::string age = lines[0].substr(
          read.size(), lines[0].size() - read.size() - gave.size());
      EXPECT_FALSE(age.empty());
      EXPECT_EQ(age.find_first_not_of("0123456789"), std::string::npos) << age;
    } else {
      EXPECT_TRUE(lines[0].starts_with(c.first + where)) << Printable(text);
    }
    // Nothing but the door's own lines: a start and an end, or the
    // launcher's one.
    EXPECT_EQ(lines.size(), c.arguments[0] == "--sysop-log" ? 1u : 2u)
        << Printable(text);
  }
}

// --- The system log: a datagram socket of the test's own at /dev/log ---

TEST(SystemLogTest, ADescriptorTheBbsDidNotPassIsNoLineWhereverTheLogGoes) {
  struct Case {
    const char* what;
    bool system_log;  // else VOSK11D_LOG's file
  };
  const Case cases[] = {{"the system log", true},
                        {"the file VOSK11D_LOG names", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SystemLogListener system_log;
    if (!system_log.CanStandIn())
      GTEST_SKIP() << "no mount namespace of a child's own may be made here";
    LoggedNode node;
    ChildOptions options;
    options.environment = {
        "FOSSIL_COM1=fd:3",
        c.system_log ? "VOSK11D_LOG" : "VOSK11D_LOG=" + node.logs.File("log")};
    options.before_exec = system_log.StandIn();
    options.close_others = true;  // the BBS passed nothing above 2
    Child door = node.node.Start({"DOOR"}, options);
    EXPECT_EQ(door.Wait(8000), 1);
    const std::string text =
        c.system_log ? system_log.Received() : node.logs.Read("log");
    const std::vector<std::string> lines = SysopLogLines(text);
    ASSERT_EQ(lines.size(), 2u) << Printable(text);
    EXPECT_TRUE(lines[0].starts_with("start: keyword DOOR, in ")) << lines[0];
    EXPECT_EQ(lines[1],
              "end: exit code 1: FOSSIL_COM1=fd:3: descriptor 3 is not open: "
              "the BBS passed none");
    EXPECT_EQ(node.node.Read("error.log").substr(0, 23),
              "* ERROR 01 occurred on ");
  }
}

TEST(SystemLogTest, AStuckSystemLogNeverHoldsTheDoor) {
  struct Case {
    const char* what;
    bool stuck_from_the_start;  // else once the visit is under way
    int signal_number;          // 0: the caller hangs up
  };
  const Case cases[] = {
      {"stuck from the start, the caller hangs up", true, 0},
      {"stuck in the visit, SIGTERM", false, SIGTERM},
      {"stuck in the visit, SIGHUP", false, SIGHUP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SystemLogListener system_log;
    if (!system_log.CanStandIn())
      GTEST_SKIP() << "no mount namespace of a child's own may be made here";
    if (c.stuck_from_the_start) system_log.StopReading();
    Visit visit;
    ASSERT_TRUE(visit.Start({"VOSK11D_LOG"}, system_log.StandIn()));
    ASSERT_TRUE(visit.ReadUntil(kAnsiQuestionMarker))
        << Printable(visit.Received());
    if (!c.stuck_from_the_start) {
      // Until now the log took every line.
      const std::vector<std::string> lines =
          SysopLogLines(system_log.Received());
      ASSERT_EQ(lines.size(), 2u);
      EXPECT_EQ(lines[1], "COM1 opened: FOSSIL_COM1=tcp:127.0.0.1:" +
                              lines[1].substr(lines[1].rfind(':') + 1));
      system_log.StopReading();
    }
    if (c.signal_number != 0) {
      ASSERT_EQ(::kill(visit.pid(), c.signal_number), 0);
    } else {
      visit.HangUp();
    }
    // Within a second or so; the log never answers.
    EXPECT_EQ(visit.Wait(4000), 1);
  }
}
