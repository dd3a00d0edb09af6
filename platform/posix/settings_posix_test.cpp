// SPDX-License-Identifier: MIT
#include "platform/posix/settings_posix.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

// Declared so that the last test can swap in an array of its own: setenv cannot give one name two
// entries.
extern char** environ;

#include "platform/settings.h"
#include "tests/support/child_process.h"

namespace platform::posix {
namespace {

// The sysop log lines of the tests of the real platform go nowhere: not
// into this machine's system log, nor onto the tests' own output.
class QuietSysopLog : public ::testing::Environment {
 public:
  void SetUp() override {
    ::setenv("VOSK11D_LOG", "/dev/null", 1);
    SettingsLoad();
  }
};
// Registered during static initialization, before the tests run; googletest owns the object and
// deletes it.
[[maybe_unused]] ::testing::Environment* const quiet_sysop_log =
    ::testing::AddGlobalTestEnvironment(new QuietSysopLog);

class SettingsLoadTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ::unsetenv("VOSK11D_CONF");
    // Called directly, on a temporary, to set the log variable again and reload, so that no test's
    // settings reach the next.
    QuietSysopLog().SetUp();
  }
  TempDir dir_;
};

TEST_F(SettingsLoadTest, TheFileVosk11dConfNamesIsReadAndTheEnvironmentWins) {
  dir_.Write("node.conf",
             "VOSK11D_LOG=/file.log\nVOSK11D_LOCAL_COPY=off\nwhat\n");
  ::setenv("VOSK11D_CONF", dir_.File("node.conf").c_str(), 1);
  ::unsetenv("VOSK11D_LOG");
  SettingsLoad();
  EXPECT_EQ(Setting("VOSK11D_LOG"), "/file.log");
  EXPECT_EQ(Setting("VOSK11D_LOCAL_COPY"), "off");
  EXPECT_TRUE(Settings().file_read);
  EXPECT_EQ(Settings().file, dir_.File("node.conf"));
  // Only the third line, which has no equals sign, is a problem; the two before it still count.
  ASSERT_EQ(Settings().problems.size(), 1u);
  EXPECT_EQ(Settings().problems[0],
            "settings file " + dir_.File("node.conf") +
                ", line 3: `what` is not NAME=value with a FOSSIL_COM<n> or "
                "VOSK11D_ name; passed over");

  ::setenv("VOSK11D_LOG", "/env.log", 1);
  SettingsLoad();
  EXPECT_EQ(Setting("VOSK11D_LOG"), "/env.log");
  // The environment wins name by name: the file's other setting stays in force.
  EXPECT_EQ(Setting("VOSK11D_LOCAL_COPY"), "off");
}

TEST_F(SettingsLoadTest, AMissingFileIsNoProblemAndAnUnreadableOneIsSaid) {
  ::setenv("VOSK11D_CONF", dir_.File("none.conf").c_str(), 1);
  SettingsLoad();
  // ENOENT counts as success with nothing found, so the flag stays false without a problem.
  EXPECT_FALSE(Settings().file_read);
  EXPECT_TRUE(Settings().problems.empty());

  // A directory opens but cannot be read, whoever runs the test.
  ASSERT_EQ(::mkdir(dir_.File("dir.conf").c_str(), 0755), 0);
  ::setenv("VOSK11D_CONF", dir_.File("dir.conf").c_str(), 1);
  SettingsLoad();
  // The open succeeds and sets the flag, then read fails with EISDIR and SettingsLoad clears it
  // again.
  EXPECT_FALSE(Settings().file_read);
  ASSERT_EQ(Settings().problems.size(), 1u);
  EXPECT_EQ(Settings().problems[0],
            "settings file " + dir_.File("dir.conf") +
                ": Is a directory; its settings are not used");
}

TEST_F(SettingsLoadTest, WithoutVosk11dConfTheFileIsEtcVosk11dConf) {
  ::unsetenv("VOSK11D_CONF");
  SettingsLoad();
  EXPECT_EQ(Settings().file, "/etc/vosk11d.conf");
  ::setenv("VOSK11D_CONF", "", 1);
  SettingsLoad();
  EXPECT_EQ(Settings().file, "/etc/vosk11d.conf");
}

TEST_F(SettingsLoadTest,
       AnEnvironmentWithTwoVosk11dConfsNamesTheFileByItsLast) {
  // As Setting("VOSK11D_CONF") says, so that --setting and the file read
  // agree.
  dir_.Write("node.conf", "VOSK11D_LOCAL_COPY=off\n");
  // This file is never written: were the first entry taken, the local copy setting below would not
  // come out as off.
  const std::string first = "VOSK11D_CONF=" + dir_.File("first.conf");
  const std::string last = "VOSK11D_CONF=" + dir_.File("node.conf");
  // The array points into the two strings, which must outlive the load.
  char* twice[] = {const_cast<char*>(first.c_str()),
                   const_cast<char*>(last.c_str()), nullptr};
  char** const saved = environ;
  environ = twice;
  SettingsLoad();
  // Put back before the checks, so that TearDown changes the real environment; the settings were
  // copied out and still hold.
  environ = saved;
  EXPECT_EQ(Setting("VOSK11D_CONF"), dir_.File("node.conf"));
  EXPECT_EQ(Settings().file, dir_.File("node.conf"));
  EXPECT_EQ(Setting("VOSK11D_LOCAL_COPY"), "off");
}

}  // namespace
}  // namespace platform::posix
