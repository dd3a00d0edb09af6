// SPDX-License-Identifier: MIT
// The installed launcher, vosk11d-node, started the way a BBS starts a door:
// a shell runs one short command line in the BBS's own directory.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/printable.h"
#include "tests/support/screens.h"
#include "tests/support/visit.h"

namespace {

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
  Child Start(const std::string& command_line,
              const std::vector<std::string>& environment = {}) {
    ChildOptions options;
    options.directory = bbs_.path();
    WithoutPortMap(&options);
    options.environment.push_back("VOSK11D_LOG=" + bbs_.File("sysop.log"));
    for (const std::string& setting : environment)
      options.environment.push_back(setting);
    // The shell is this machine's own: it runs under no emulator.
    return Child::Spawn({"/bin/sh", "-c", command_line}, options);
  }

  static std::string Launcher() { return prefix_->File("bin/vosk11d-node"); }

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

TEST_F(LauncherTest, RunsAWholeVisitFromABbsShapedCommandLine) {
  // The launcher is a shell script that execs the door; this machine's shell
  // cannot exec a program of another machine without a binfmt handler for
  // the emulator, which a cross build cannot count on.
  if (ProgramsAreEmulated())
    GTEST_SKIP() << "the shell cannot start an emulated program";
  Child door = Start(Launcher() + " e/1/temp stdio");
  ASSERT_TRUE(door.WaitFor(kAnsiQuestionMarker)) << Printable(door.Output());
  door.Type("Y");
  // The colour screen's prompt, then the main menu's.
  ASSERT_TRUE(door.WaitFor(kColorKeyLoop)) << Printable(door.Output());
  door.Type("c");
  ASSERT_TRUE(door.WaitFor(kMainMenuKeyLoop)) << Printable(door.Output());
  door.Type("x");
  ASSERT_TRUE(door.WaitFor(kFarewellMarker)) << Printable(door.Output());
  EXPECT_EQ(door.Wait(10000), 0);
  // The door ran in the node's directory, with the keyword DOOR.
  EXPECT_EQ(bbs_.Read("e/1/temp/door!.inf"), kVisitDoorInfo);
  EXPECT_FALSE(bbs_.Exists("door!.inf"));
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
      {" e/1/temp ''", "no port map given", true},
      {" '' fd:3", "no directory given", true},
      {" e/2/temp fd:3", "no such directory: e/2/temp", true},
      {" e/2/temp stdio", "no such directory: e/2/temp", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    bbs_.Write("sysop.log", "");
    Child launcher = Start(Launcher() + c.arguments);
    EXPECT_EQ(launcher.Wait(5000), 1);
    const std::string log = bbs_.Read("sysop.log");
    EXPECT_NE(log.find(std::string("vosk11d-node[")), std::string::npos) << log;
    EXPECT_NE(log.find(c.says), std::string::npos) << log;
    EXPECT_EQ(log.find('\n'), log.size() - 1) << "one line: " << log;
    if (c.on_terminal)
      EXPECT_NE(launcher.Output().find(std::string("vosk11d-node: ") + c.says),
                std::string::npos)
          << Printable(launcher.Output());
    else
      EXPECT_EQ(launcher.Output(), "") << "nothing to the caller";
  }
}

}  // namespace
