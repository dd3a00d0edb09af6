// SPDX-License-Identifier: MIT
#include "control/options.h"

#include <string>
#include <vector>

#include "platform/system.h"
#include "tests/support/door_fixture.h"

namespace {

class OptionsTest : public DoorTest {
 protected:
  // Answers the command line; the exit code, or -1 when the step returned.
  int Answer(const std::vector<const char*>& arguments) {
    // The program's name takes place 0, so that the first of the given arguments is the one
    // AnswerOptions reads as CommandArgument(1).
    std::vector<const char*> argv = {"vosk11d"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    platform::SetCommandLine(static_cast<int>(argv.size()), argv.data());
    return EXIT_CODE_OF(AnswerOptions());
  }
};

TEST_F(OptionsTest, HelpAndVersionAnswerOnStandardOutputWithExitCode0) {
  for (const char* option : {"--help", "-h"}) {
    SCOPED_TRACE(option);
    ResetProgramState();
    EXPECT_EQ(Answer({option}), 0);
    // Exit code 0 alone would not tell this end from one through ProgramExit, which
    // IntegritySelfCheck also makes with 0.
    EXPECT_TRUE(fake::EndedByAnswerExit());
    const std::string& help = fake::StandardOutput();
    EXPECT_TRUE(help.starts_with(
        "Usage: vosk11d KEYWORD\n"
        "       vosk11d --help | --version | --check [KEYWORD]\n"))
        << help;
    // These lines sample each source of the text: the rows built from DoorKeywords, the path from
    // kSettingsFile and the fixed wording around them.
    for (const char* line :
         {"  DOOR  door.sys\n", "  LOCL  no drop file: the local keyboard\n",
          "  PCB4  PCBoard 14.x's pcboard.sys\n", "(/etc/vosk11d.conf, ",
          "  VOSK11D_LOG ", "  VOSK11D_LOCAL_COPY ", "  FOSSIL_COM<n> ",
          "man vosk11d"})
      EXPECT_NE(help.find(line), std::string::npos) << line;
    EXPECT_EQ(help.find('\r'), std::string::npos) << "Linux line ends";
    EXPECT_EQ(fake::LocalScreen(), "") << "not the usage screen";
    EXPECT_TRUE(fake::SysopLogLines().empty());
  }
  for (const char* option : {"--version", "-V"}) {
    SCOPED_TRACE(option);
    ResetProgramState();
    EXPECT_EQ(Answer({option}), 0);
    EXPECT_EQ(fake::StandardOutput(), "vosk11d 1.1d\n");
    EXPECT_TRUE(fake::SysopLogLines().empty());
  }
}

TEST_F(OptionsTest, TheLauncherAsksForASettingAsTheDoorSeesIt) {
  fake::SetSettings({{"VOSK11D_LOG", "/var/log/vosk11d.log"}});
  EXPECT_EQ(Answer({"--setting", "VOSK11D_LOG"}), 0);
  // The whole output is compared, so a line end after the value would fail here.
  EXPECT_EQ(fake::StandardOutput(), "/var/log/vosk11d.log");
  ResetProgramState();
  // A setting that is not set is still an answer: empty output and exit code 0, not a return to
  // the door.
  EXPECT_EQ(Answer({"--setting", "VOSK11D_LOCAL_COPY"}), 0);
  EXPECT_EQ(fake::StandardOutput(), "");
}

TEST_F(OptionsTest, TheLauncherWritesItsRefusalsThroughTheDoorsLog) {
  // The whole line is one argument, spaces included, since AnswerOptions logs CommandArgument(2)
  // and nothing after it.
  EXPECT_EQ(Answer({"--sysop-log", "vosk11d-node: no such directory: e/2"}), 0);
  EXPECT_EQ(fake::SysopLogLines(),
            std::vector<std::string>{"vosk11d-node: no such directory: e/2"});
  EXPECT_EQ(fake::StandardOutput(), "");
}

// These are near misses: wrong case, one dash for two, a longer word, no dash, and the launcher's
// two options without the argument they need. Each must come back as -1 with nothing written,
// because RunDoor then reads the same argument as its keyword.
TEST_F(OptionsTest, AnythingElseIsTheDoorsToTakeAsAKeyword) {
  for (const std::vector<const char*>& arguments :
       std::vector<std::vector<const char*>>{{},
                                             {"DOOR"},
                                             {"--HELP"},
                                             {"-help"},
                                             {"--help2"},
                                             {"help"},
                                             {"--setting"},
                                             {"--sysop-log"},
                                             {"-v"}}) {
    // The first case has no arguments, so there is no arguments[0] to name it by.
    SCOPED_TRACE(arguments.empty() ? "" : arguments[0]);
    ResetProgramState();
    EXPECT_EQ(Answer(arguments), -1);
    EXPECT_EQ(fake::StandardOutput(), "");
  }
}

}  // namespace
