// SPDX-License-Identifier: MIT
// The installed launcher, vosk11d-node, started the way a BBS starts a door:
// a shell runs one short command line in the BBS's own directory.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/printable.h"
#include "tests/support/screens.h"
#include "tests/support/visit.h"

namespace {

namespace fs = std::filesystem;

class LauncherTest : public ::testing::Test {
 protected:
  // One install for the suite, as `make install` makes it.
  static void SetUpTestSuite() {
    prefix_ = new TempDir;
    Pipe out;
    ChildOptions options;
    options.terminal = false;
    options.descriptors = {{1, out.write}, {2, out.write}};
    Child install = Child::Spawn({VOSK_CMAKE_COMMAND, "--install",
                                  VOSK_BUILD_DIR, "--prefix", prefix_->path()},
                                 options);
    out.CloseWrite();
    install_output_ = new std::string(out.ReadAll(60000));
    install_code_ = install.Wait(60000);
  }
  static void TearDownTestSuite() {
    delete prefix_;
    delete install_output_;
  }

  void SetUp() override {
    ASSERT_EQ(install_code_, 0) << *install_output_;
    // WWIV's layout: the BBS's directory, the node's drop files under it.
    ASSERT_EQ(::mkdir(bbs_.File("e").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(bbs_.File("e/1").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(bbs_.File("e/1/temp").c_str(), 0755), 0);
    bbs_.Write("e/1/temp/door.sys", kShortDoorSys);
  }

  // Runs the command line through the shell, in the BBS's directory, on a
  // terminal that is the caller's, as a BBS's stdio mode does.
  // change: what this BBS does otherwise, applied last.
  Child Start(const std::string& command_line,
              const std::vector<std::string>& environment = {},
              const std::function<void(ChildOptions*)>& change = {}) {
    ChildOptions options;
    options.directory = bbs_.path();
    WithoutPortMap(&options);
    options.environment.push_back("VOSK11D_LOG=" + bbs_.File("sysop.log"));
    for (const std::string& setting : environment)
      options.environment.push_back(setting);
    if (change) change(&options);
    // The shell is this machine's own: it runs under no emulator.
    return Child::Spawn({"/bin/sh", "-c", command_line}, options);
  }

  static std::string Launcher() { return prefix_->File("bin/vosk11d-node"); }
  // A copy of the launcher with no door beside it, which writes its
  // refusals itself.
  std::string LauncherAlone() {
    const std::string copy = bbs_.File("alone/vosk11d-node");
    EXPECT_EQ(::mkdir(bbs_.File("alone").c_str(), 0755), 0);
    bbs_.Write("alone/vosk11d-node", prefix_->Read("bin/vosk11d-node"));
    EXPECT_EQ(::chmod(copy.c_str(), 0755), 0);
    return copy;
  }

  // A caller on the terminal answers the ANSI question, takes the colour
  // screen's choice, and leaves the main menu with X: exit code 0.
  static void VisitToX(Child& door) {
    ASSERT_TRUE(door.WaitFor(kAnsiQuestionMarker)) << Printable(door.Output());
    door.Type("Y");
    // The colour screen's prompt, then the main menu's.
    ASSERT_TRUE(door.WaitFor(kColorKeyLoop)) << Printable(door.Output());
    door.Type("c");
    ASSERT_TRUE(door.WaitFor(kMainMenuKeyLoop)) << Printable(door.Output());
    door.Type("x");
    ASSERT_TRUE(door.WaitFor(kFarewellMarker)) << Printable(door.Output());
    EXPECT_EQ(door.Wait(10000), 0);
  }

  static TempDir* prefix_;
  static std::string* install_output_;
  static int install_code_;
  TempDir bbs_;
};

TempDir* LauncherTest::prefix_ = nullptr;
std::string* LauncherTest::install_output_ = nullptr;
int LauncherTest::install_code_ = -1;

TEST_F(LauncherTest, IsInstalledBesideTheDoor) {
  struct stat st {};
  ASSERT_EQ(::stat(Launcher().c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0111, 0111u) << "executable by everyone";
}

TEST_F(LauncherTest, TheInstalledDoorAnswersHelpAndVersionFirst) {
  struct Case {
    const char* option;
    const char* starts;
  };
  const Case cases[] = {
      {"--help", "Usage: vosk11d KEYWORD\n"},
      {"-h", "Usage: vosk11d KEYWORD\n"},
      {"--version", "vosk11d 1.1d\n"},
      {"-V", "vosk11d 1.1d\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    // In a directory with no text store and no drop file, on no terminal:
    // nothing of the door's run comes first.
    Pipe out;
    ChildOptions options;
    options.terminal = false;
    options.directory = bbs_.path();
    options.descriptors = {{0, -1}, {1, out.write}};
    options.environment = {"VOSK11D_LOG=" + bbs_.File("sysop.log")};
    Child door = Child::Spawn(
        ProgramCommand(prefix_->File("bin/vosk11d"), {c.option}), options);
    out.CloseWrite();
    const std::string said = out.ReadAll(10000);
    EXPECT_EQ(door.Wait(10000), 0);
    EXPECT_TRUE(said.starts_with(c.starts)) << Printable(said);
    EXPECT_EQ(bbs_.Read("sysop.log"), "") << "no visit, no log";
  }
}

TEST_F(LauncherTest, RunsAWholeVisitFromABbsShapedCommandLine) {
  // The launcher is a shell script that execs the door; this machine's shell
  // cannot exec a program of another machine without a binfmt handler for
  // the emulator, which a cross build cannot count on.
  if (ProgramsAreEmulated())
    GTEST_SKIP() << "the shell cannot start an emulated program";
  Child door = Start(Launcher() + " e/1/temp stdio");
  ASSERT_NO_FATAL_FAILURE(VisitToX(door));
  // The door ran in the node's directory, with the keyword DOOR.
  EXPECT_EQ(bbs_.Read("e/1/temp/door!.inf"), kVisitDoorInfo);
  EXPECT_FALSE(bbs_.Exists("door!.inf"));
}

TEST_F(LauncherTest, RunsInExactlyTheDirectoryGivenAndPrintsNothingOfIt) {
  if (ProgramsAreEmulated())
    GTEST_SKIP() << "the shell cannot start an emulated program";
  // Another node's directory, with its own caller, where a shell's cd could
  // lead instead: along CDPATH, back to OLDPWD, or by taking a link's ".."
  // by its name rather than where it leads.
  ASSERT_EQ(::mkdir(bbs_.File("other").c_str(), 0755), 0);
  for (const char* d : {"other/e", "other/e/1", "other/e/1/temp", "temp", "-",
                        "-P", "e/1/temp/-L"})
    ASSERT_EQ(::mkdir(bbs_.File(d).c_str(), 0755), 0) << d;
  const std::string other_caller =
      "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nJohn Roe\r\n"
      "Elsewhere, USA\r\n555-555-1313\r\n";
  bbs_.Write("other/e/1/temp/door.sys", other_caller);
  bbs_.Write("temp/door.sys", other_caller);
  for (const char* d : {"-", "-P", "e/1/temp/-L"})
    bbs_.Write(std::string(d) + "/door.sys", kShortDoorSys);
  ASSERT_EQ(::symlink("e/1/temp", bbs_.File("node1").c_str()), 0);
  struct Case {
    const char* directory;
    std::vector<std::string> environment;
    const char* used;  // where the door must run
  };
  const Case cases[] = {
      {"e/1/temp", {"CDPATH=" + bbs_.File("other")}, "e/1/temp"},
      {"-", {"OLDPWD=" + bbs_.File("other/e/1/temp")}, "-"},
      {"-P", {}, "-P"},
      {"e/1/temp/-L", {"CDPATH=" + bbs_.File("other")}, "e/1/temp/-L"},
      // node1 is e/1/temp: its ".." is e/1, so node1/../temp is e/1/temp.
      {"node1/../temp", {}, "e/1/temp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory);
    for (const char* d :
         {"e/1/temp", "other/e/1/temp", "temp", "-", "-P", "e/1/temp/-L"})
      ::unlink(bbs_.File(std::string(d) + "/door!.inf").c_str());
    bbs_.Write("sysop.log", "");
    Child door =
        Start(Launcher() + " '" + c.directory + "' stdio", c.environment);
    ASSERT_NO_FATAL_FAILURE(VisitToX(door));
    // The caller's screen begins with the door's own first bytes.
    EXPECT_TRUE(door.Output().starts_with(kBanner))
        << Printable(door.Output().substr(0, 200));
    EXPECT_EQ(bbs_.Read(std::string(c.used) + "/door!.inf"), kVisitDoorInfo);
    EXPECT_FALSE(bbs_.Exists("other/e/1/temp/door!.inf"));
    EXPECT_FALSE(bbs_.Exists("temp/door!.inf"));
    const std::string log = bbs_.Read("sysop.log");
    const std::string start = "start: keyword DOOR, in " +
                              fs::canonical(bbs_.File(c.used)).string() + ": ";
    EXPECT_NE(log.find(start), std::string::npos) << log;
  }
}

TEST_F(LauncherTest, RunsAVisitFromDoor32SysOnTheTerminalItNames) {
  if (ProgramsAreEmulated())
    GTEST_SKIP() << "the shell cannot start an emulated program";
  // Mystic's file: handle 0, standard input, the caller's terminal.
  bbs_.Write("e/1/temp/door32.sys",
             "2\n0\n38400\nMystic BBS\n7\nJane Doe\nJane Doe\n50\n60\n1\n2\n");
  Child door = Start(Launcher() + " e/1/temp door32 DR32");
  ASSERT_NO_FATAL_FAILURE(VisitToX(door));
  EXPECT_EQ(bbs_.Read("e/1/temp/door!.inf"), kVisitDoorInfo);
}

TEST_F(LauncherTest, RunsAVisitThroughASymlinkAndWithAnEmptyEnvironment) {
  if (ProgramsAreEmulated())
    GTEST_SKIP() << "the shell cannot start an emulated program";
  // A BBS's own bin/ with a link to the launcher; the door is beside the
  // link's target only.
  ASSERT_EQ(::mkdir(bbs_.File("bin").c_str(), 0755), 0);
  ASSERT_EQ(::symlink(Launcher().c_str(), bbs_.File("bin/door").c_str()), 0);
  struct Case {
    std::string command_line;
    const char* log;  // where the settings send the sysop log
  };
  bbs_.Write("vosk11d.conf", "VOSK11D_LOG=" + bbs_.File("file.log") + "\n");
  const Case cases[] = {
      {"bin/door e/1/temp stdio", "sysop.log"},
      // ENiGMA's env: block: nothing of the environment but what it sets.
      {"env -i VOSK11D_CONF=" + bbs_.File("vosk11d.conf") + " " + Launcher() +
           " e/1/temp stdio",
       "file.log"},
      {"env -i VOSK11D_CONF=" + bbs_.File("vosk11d.conf") + " " +
           bbs_.File("bin/door") + " e/1/temp stdio",
       "file.log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command_line);
    bbs_.Write("sysop.log", "");
    bbs_.Write("file.log", "");
    Child door = Start(c.command_line);
    ASSERT_NO_FATAL_FAILURE(VisitToX(door));
    const std::string log = bbs_.Read(c.log);
    EXPECT_NE(log.find("start: keyword DOOR, in " + bbs_.File("e/1/temp")),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("end: exit code 0"), std::string::npos) << log;
  }
}

TEST_F(LauncherTest, ARefusalGoesToTheLogTheSettingsFileNames) {
  if (ProgramsAreEmulated())
    GTEST_SKIP() << "the shell cannot start an emulated program";
  bbs_.Write("vosk11d.conf", "VOSK11D_LOG=" + bbs_.File("file.log") + "\n");
  Child launcher =
      Start(Launcher() + " e/2/temp stdio",
            {"VOSK11D_LOG", "VOSK11D_CONF=" + bbs_.File("vosk11d.conf")});
  EXPECT_EQ(launcher.Wait(5000), 1);
  const std::string log = bbs_.Read("file.log");
  EXPECT_NE(log.find("]: vosk11d-node: no such directory: e/2/temp\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(launcher.Output(), "") << "nothing to the caller";
}

TEST_F(LauncherTest, ChecksTheExampleNodesItInstalls) {
  // DOOR.SYS for a caller on COM1 and for the sysop at the keyboard.
  const std::string examples = prefix_->File("share/doc/vosk11d/examples");
  EXPECT_EQ(
      Printable(prefix_->Read("share/doc/vosk11d/examples/node-com1/door.sys")),
      Printable("COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\n"
                "Jane Doe\r\nAnytown, USA\r\n555-555-1212\r\n"));
  EXPECT_EQ(Printable(prefix_->Read(
                "share/doc/vosk11d/examples/node-local/door.sys")),
            Printable("COM0:\r\n0\r\n8\r\n1\r\n0\r\nY\r\nY\r\nY\r\nY\r\n"
                      "Sysop\r\nAnytown, USA\r\n555-555-1212\r\n"));
  if (ProgramsAreEmulated())
    GTEST_SKIP() << "the shell cannot start an emulated program";
  struct Case {
    std::string command_line;
    int code;
    std::string says;
  };
  const Case cases[] = {
      {Launcher() + " --check " + examples + "/node-local stdio", 0,
       "  ok  drop file: DOOR reads door.sys: caller Sysop, local (the "
       "sysop's keyboard)\n"},
      {Launcher() + " --check " + examples + "/node-com1 fd:5", 0,
       "  ok  port: FOSSIL_COM1=fd:5: descriptor 5, which the BBS passes "
       "open at a visit\n"},
      // At the sysop's shell a refusal is said even for a stdio line.
      {Launcher() + " --check e/9 stdio", 1,
       "vosk11d-node: no such directory: e/9\n"},
      {Launcher() + " --check e/1/temp", 1,
       "vosk11d-node: usage: vosk11d-node --check DIRECTORY PORTMAP [KEYWORD] "
       "(got 1 arguments)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command_line);
    Child check = Start(c.command_line);
    EXPECT_EQ(check.Wait(10000), c.code) << Printable(check.Output());
    EXPECT_NE(check.Output().find(c.says), std::string::npos)
        << Printable(check.Output());
  }
}

TEST_F(LauncherTest, RefusesAMissingDirectoryOrPortMapWithExitCode1) {
  struct Case {
    const char* arguments;
    const char* says;
    bool on_terminal;  // false: the terminal is the caller's (stdio)
  };
  const Case cases[] = {
      {"", "usage: vosk11d-node DIRECTORY PORTMAP [KEYWORD] (got 0 arguments)",
       true},
      {" e/1/temp", "usage: vosk11d-node DIRECTORY PORTMAP [KEYWORD]", true},
      {" e/1/temp fd:3 DOOR extra",
       "usage: vosk11d-node DIRECTORY PORTMAP [KEYWORD] (got 4 arguments)",
       true},
      // The port map is known: the caller's screen is left alone.
      {" e/1/temp stdio DOOR extra",
       "usage: vosk11d-node DIRECTORY PORTMAP [KEYWORD] (got 4 arguments)",
       false},
      {" e/1/temp ''", "no port map given", true},
      {" '' fd:3", "no directory given", true},
      {" e/2/temp fd:3", "no such directory: e/2/temp", true},
      {" e/2/temp stdio", "no such directory: e/2/temp", false},
      // door32 on a terminal: the terminal may be the caller's.
      {" e/2/temp door32 DR32", "no such directory: e/2/temp", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    bbs_.Write("sysop.log", "");
    Child launcher = Start(Launcher() + c.arguments);
    EXPECT_EQ(launcher.Wait(5000), 1);
    const std::string log = bbs_.Read("sysop.log");
    // The door's log writer wrote it, as the door's own lines.
    EXPECT_NE(log.find(std::string("]: vosk11d-node: ") + c.says),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find('\n'), log.size() - 1) << "one line: " << log;
    if (c.on_terminal)
      EXPECT_NE(launcher.Output().find(std::string("vosk11d-node: ") + c.says),
                std::string::npos)
          << Printable(launcher.Output());
    else
      EXPECT_EQ(launcher.Output(), "") << "nothing to the caller";
  }
}

TEST_F(LauncherTest, ARefusalOnDoor32WritesNothingOnInetdsSocket) {
  // The caller's socket on 0, 1 and 2, which DOOR32.SYS names as handle 0:
  // standard error is the caller's, as a terminal on standard input may be.
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  Child launcher =
      Start(Launcher() + " e/2/temp door32 DR32", {}, [&](ChildOptions* o) {
        o->terminal = false;
        o->descriptors = {{0, pair[1]}, {1, pair[1]}, {2, pair[1]}};
      });
  ::close(pair[1]);
  EXPECT_EQ(launcher.Wait(5000), 1);
  EXPECT_NE(bbs_.Read("sysop.log")
                .find("]: vosk11d-node: no such directory: e/2/temp\n"),
            std::string::npos)
      << bbs_.Read("sysop.log");
  EXPECT_EQ(Printable(ReadUntilMarker(pair[0], "never sent", 2000)), "")
      << "nothing to the caller";
  ::close(pair[0]);
}

TEST_F(LauncherTest, ARefusalWritesTheDirectorysControlBytesEscaped) {
  const struct {
    const char* what;
    std::string launcher;
  } cases[] = {
      {"through the door's log writer", Launcher()},
      {"the launcher's own, where the door cannot run", LauncherAlone()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bbs_.Write("sysop.log", "");
    Child launcher = Start(
        c.launcher + " \"$(printf 'e/2\\nvosk11d[1]: end\\033[2J')\" fd:3");
    EXPECT_EQ(launcher.Wait(5000), 1);
    const std::string log = bbs_.Read("sysop.log");
    EXPECT_NE(log.find("]: vosk11d-node: no such directory: e/2\\nvosk11d[1]: "
                       "end\\x1b[2J\n"),
              std::string::npos)
        << Printable(log);
    EXPECT_EQ(log.find('\n'), log.size() - 1) << "one line: " << log;
  }
}

TEST_F(LauncherTest, ARefusalOfItsOwnIsNeverHeldByAStuckSystemLog) {
  // With no door beside it and no VOSK11D_LOG, the launcher hands its line
  // to the system log itself, which takes nothing: the line is lost, the
  // launcher is not.
  SystemLogListener system_log;
  if (!system_log.CanStandIn())
    GTEST_SKIP() << "no mount namespace of a child's own may be made here";
  system_log.StopReading();
  Child launcher =
      Start(LauncherAlone() + " e/2 fd:3", {"VOSK11D_LOG"},
            [&](ChildOptions* o) { o->before_exec = system_log.StandIn(); });
  // A bound of a second or so, well within this wait.
  EXPECT_EQ(launcher.Wait(8000), 1);
  EXPECT_NE(launcher.Output().find("vosk11d-node: no such directory: e/2"),
            std::string::npos)
      << Printable(launcher.Output());
}

}  // namespace
