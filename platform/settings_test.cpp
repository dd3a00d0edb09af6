// SPDX-License-Identifier: MIT
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix/settings_posix.h"

namespace platform {
namespace {

// Checks the settings in two steps: ParseSettingsText turns a file's text into name and value
// pairs plus a list of problems, and ReplaceSettings then merges such pairs with the
// environment's. The merged result is held outside the test, where Setting, MappedPorts and
// Settings read it, so ReplaceSettings has to run before them.
TEST(SettingsTest, TheFileIsNameEqualsValueLinesTakenAsTheyStand) {
  std::vector<std::string> problems;
  // The last line has no line end and must still give an entry; CR and the blanks around a name or
  // value are dropped.
  const SettingsEntries entries = ParseSettingsText(
      "# the log and the local copy\n"
      "\n"
      "VOSK11D_LOG=/var/log/vosk11d.log\r\n"
      "  VOSK11D_LOCAL_COPY = off  \n"
      "FOSSIL_COM2=tcp:127.0.0.1:2323,telnet\n"
      "VOSK11D_GREETING=\"$HOME\" `id` ; rm -rf /\n"
      "FOSSIL_COM3=\n"
      "\t# indented comment\n"
      "PATH=/tmp/evil\n"
      "FOSSIL_COM0=stdio\n"
      "FOSSIL_COM257=stdio\n"
      "vosk11d_log=/tmp/lower\n"
      "just words\n"
      "VOSK11D_LOG=/var/log/second.log",
      &problems);
  // Entries keep the file's order and both VOSK11D_LOG lines: the parser does not choose between
  // duplicates. An empty value is an entry, not a problem.
  const SettingsEntries expected = {
      {"VOSK11D_LOG", "/var/log/vosk11d.log"},
      {"VOSK11D_LOCAL_COPY", "off"},
      {"FOSSIL_COM2", "tcp:127.0.0.1:2323,telnet"},
      {"VOSK11D_GREETING", "\"$HOME\" `id` ; rm -rf /"},
      {"FOSSIL_COM3", ""},
      {"VOSK11D_LOG", "/var/log/second.log"},
  };
  EXPECT_EQ(entries, expected);
  const std::vector<std::string> expected_problems = {
      "line 9: `PATH=/tmp/evil` is not NAME=value with a FOSSIL_COM<n> or "
      "VOSK11D_ name; passed over",
      "line 10: `FOSSIL_COM0=stdio` is not NAME=value with a FOSSIL_COM<n> or "
      "VOSK11D_ name; passed over",
      "line 11: `FOSSIL_COM257=stdio` is not NAME=value with a FOSSIL_COM<n> "
      "or VOSK11D_ name; passed over",
      "line 12: `vosk11d_log=/tmp/lower` is not NAME=value with a "
      "FOSSIL_COM<n> or VOSK11D_ name; passed over",
      "line 13: `just words` is not NAME=value with a FOSSIL_COM<n> or "
      "VOSK11D_ name; passed over",
  };
  EXPECT_EQ(problems, expected_problems);
}

TEST(SettingsTest, TheEnvironmentWinsOverTheFileEvenWhenEmpty) {
  ReplaceSettings(
      {{"VOSK11D_LOG", "/env.log"}, {"FOSSIL_COM1", ""}, {"HOME", "/root"}},
      {{"VOSK11D_LOG", "/file.log"},
       {"FOSSIL_COM1", "stdio"},
       {"FOSSIL_COM12", "fd:3"},
       {"VOSK11D_LOCAL_COPY", "off"}},
      {"/etc/test.conf", true, {}});
  EXPECT_EQ(Setting("VOSK11D_LOG"), "/env.log");
  // The empty value from the environment hides the file's "stdio".
  EXPECT_EQ(Setting("FOSSIL_COM1"), "");
  EXPECT_EQ(Setting("FOSSIL_COM12"), "fd:3");
  EXPECT_EQ(Setting("VOSK11D_LOCAL_COPY"), "off");
  EXPECT_EQ(Setting("HOME"), "") << "not a setting";
  EXPECT_EQ(Setting("VOSK11D_NONE"), "");
  // Setting gives empty text for an unset name too; here port 1 still counts as mapped though its
  // value is empty, and 12 comes from the file alone.
  EXPECT_EQ(MappedPorts(), (std::vector<int>{1, 12}));
  EXPECT_EQ(Settings().file, "/etc/test.conf");
  posix::SettingsLoad();
}

}  // namespace
}  // namespace platform
