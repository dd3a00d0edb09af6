// SPDX-License-Identifier: MIT
#include "control/startup.h"

#include <string>
#include <vector>

#include "menus/main_menu.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "tests/support/door_fixture.h"
#include "tests/support/screens.h"
#include "tests/support/stamped_program.h"
#include "texts/text_store_format.h"

namespace {

// A whole remote visit on the scripted platform: the banner, a colour, the
// foreword, a group menu, a paper of three pages and its prompts, and X.
class RunDoorTest : public DoorFileTest {
 protected:
  void SetUp() override {
    DoorFileTest::SetUp();
    std::vector<std::string> modules;
    for (int module = 0; module < kTextStoreModules; ++module) {
      std::string text = "Module " + std::to_string(module) + "\r\n";
      for (int line = 0; line < 50; ++line)
        text += "Line " + std::to_string(line) + "\r\n";
      modules.push_back(text);
    }
    store_ = TextStoreEncode(modules);
    program_ = stamped_program::Stamped();
  }

  // Runs the visit with the carrier lost after status_calls status calls
  // (negative: never); gives the exit code.
  int Visit(int status_calls) {
    ResetProgramState();
    WriteFile("vosk11d.ovr", store_);
    WriteFile("vosk11d", program_);
    WriteFile("door.sys",
              "COM1:\r\n\r\n\r\n\r\n2400\r\n\r\n\r\n\r\n\r\nJim\r\n");
    fake::SetSelfPath(directory_ + "/vosk11d");
    const char* argv[] = {"vosk11d", "DOOR"};
    platform::SetCommandLine(2, argv);
    fake::CarrierLostAfterStatusCalls(status_calls);
    fake::RecordEvents(false);
    // Y to ANSI, colour A, the foreword (three pages), group C's paper B
    // (three pages), X.
    fake::CallerSends("YAA   CB   X");
    return EXIT_CODE_OF(RunDoor());
  }

  int StatusCalls() const { return fake::StatusCalls(); }

  std::string store_;
  std::string program_;
};

TEST_F(RunDoorTest, ACarrierLostAtAnyStatusCallEndsThroughHangUpExit) {
  ASSERT_EQ(Visit(-1), 0);
  const std::string whole = fake::CallerReceived();
  const int status_calls = StatusCalls();
  ASSERT_GT(whole.size(), 5000u);
  ASSERT_NE(whole.find("Line 49"), std::string::npos);

  // Every call for the first few hundred, then a spread over the rest.
  std::vector<int> losses;
  for (int n = 0; n < 300; ++n) losses.push_back(n);
  for (int n = 300; n < status_calls; n += status_calls / 200 + 1)
    losses.push_back(n);
  for (const int n : losses) {
    SCOPED_TRACE("carrier lost after " + std::to_string(n) + " of " +
                 std::to_string(status_calls) + " status calls");
    const int code = Visit(n);
    const std::string& sent = fake::CallerReceived();
    // What went out before the loss is the visit's beginning, nothing more.
    ASSERT_EQ(sent, whole.substr(0, sent.size()));
    if (code == 0) {
      // The carrier went during the farewell's wait: nothing was left to
      // send, and the port is released in order.
      EXPECT_EQ(sent, whole);
      continue;
    }
    ASSERT_EQ(code, 1);
    ASSERT_FALSE(fake::FossilCalls().empty());
    EXPECT_EQ(fake::FossilCalls().back().ah, 0x05);
    EXPECT_EQ(PrintableTail(fake::LocalScreen(), kHangUpBlock.size()),
              Printable(kHangUpBlock));
    EXPECT_LT(sent.size(), whole.size());
  }
}

TEST_F(RunDoorTest, TheTimeLeftSettingEndsTheVisitAtTheDropFilesTime) {
  struct Case {
    const char* setting;  // VOSK11D_TIME_LEFT; nullptr: unset
    const char* line18;   // door.sys: seconds left
    const char* line19;   // minutes left
    long ends_at_ms;      // of the scripted clock
    const char* cause;
    const char* start;  // what the start line says after the rest
  };
  // clang-format off
  const Case cases[] = {
      {nullptr, "5", "0", 180000, "no key from the caller for three minutes", ""},
      {"off",   "5", "0", 180000, "no key from the caller for three minutes", ""},
      {"on",    "5", "0", 5000,
       "the caller's time is up: 5 s (line 18 \"5\", line 19 \"0\" of door.sys), VOSK11D_TIME_LEFT=on",
       "; the visit ends when the caller's time is up, in 5 s (line 18 \"5\", line 19 \"0\" of door.sys)"},
      {"on",    "",  "2", 120000,
       "the caller's time is up: 2 min (line 18 \"\", line 19 \"2\" of door.sys), VOSK11D_TIME_LEFT=on",
       "; the visit ends when the caller's time is up, in 2 min (line 18 \"\", line 19 \"2\" of door.sys)"},
      {"on",    "0", "0", 180000, "no key from the caller for three minutes",
       "; VOSK11D_TIME_LEFT=on: line 18 \"0\", line 19 \"0\" of door.sys is no time left that makes sense (0, negative or more than a day), so none is kept"},
      {"on",    "-5", "99999", 180000, "no key from the caller for three minutes",
       "; VOSK11D_TIME_LEFT=on: line 18 \"-5\", line 19 \"99999\" of door.sys is no time left that makes sense (0, negative or more than a day), so none is kept"},
      {"yes",   "5", "0", 180000, "no key from the caller for three minutes",
       "; VOSK11D_TIME_LEFT=yes is neither on nor off: no time kept"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setting ? c.setting : "unset") + " " + c.line18 +
                 " " + c.line19);
    ResetProgramState();
    platform::SettingsEntries settings;
    if (c.setting != nullptr) settings = {{"VOSK11D_TIME_LEFT", c.setting}};
    platform::ReplaceSettings(settings, {}, {});
    WriteFile("vosk11d.ovr", store_);
    WriteFile("vosk11d", program_);
    WriteFile("door.sys", "COM1:\n\n\n\n2400\n\n\n\n\nJim\n\n\n\n\n\n\n\n" +
                              std::string(c.line18) + "\n" + c.line19 + "\n");
    fake::SetSelfPath(directory_ + "/vosk11d");
    const char* argv[] = {"vosk11d", "DOOR"};
    platform::SetCommandLine(2, argv);
    fake::RecordEvents(false);
    // The caller answers nothing: the door waits at the ANSI question.
    EXPECT_EQ(EXIT_CODE_OF(RunDoor()), 1);
    EXPECT_EQ(fake::SysopCause(), c.cause);
    // The banner's own pauses come before the wait.
    EXPECT_GE(fake::NowMs(), c.ends_at_ms);
    EXPECT_LT(fake::NowMs(), c.ends_at_ms + 2000);
    ASSERT_FALSE(fake::SysopLogLines().empty());
    const std::string& start = fake::SysopLogLines()[0];
    const std::string remote = ", 2400 baud, remote";
    ASSERT_NE(start.find(remote), std::string::npos) << start;
    EXPECT_EQ(start.substr(start.find(remote) + remote.size()), c.start);
    EXPECT_EQ(fake::FossilCalls().back().ah, 0x05);
  }
  platform::ReplaceSettings({}, {}, {});
}

}  // namespace
