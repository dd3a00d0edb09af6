// SPDX-License-Identifier: MIT
// The caller's time left, as the drop file gives it: with VOSK11D_TIME_LEFT=on
// the visit ends when it runs out, as at the idle limit; without it every
// visit is as it ever was.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/printable.h"
#include "tests/support/screens.h"
#include "tests/support/visit.h"

namespace {

using Clock = std::chrono::steady_clock;

// DOOR.SYS for COM1 at 38400 whose lines 18 and 19 give the caller two
// seconds.
std::string DoorSysWithTwoSecondsLeft() {
  return std::string(kShortDoorSys) +
         "555-555-1212\r\nSECRET\r\n50\r\n12\r\n09/14/26\r\n2\r\n0\r\n";
}

TEST(TimeLeftTest, WithTheSettingOnTheVisitEndsWhenTheTimeRunsOut) {
  TempDir logs;
  Visit visit(Line::kTcp);
  visit.WriteDoorSys(DoorSysWithTwoSecondsLeft());
  const auto started = Clock::now();
  ASSERT_TRUE(visit.Start(
      {"VOSK11D_TIME_LEFT=on", "VOSK11D_LOG=" + logs.File("sysop.log")}));
  ASSERT_TRUE(visit.ReadUntil(kAnsiQuestionMarker))
      << Printable(visit.Received());
  // Nobody answers: the time runs out, not the three minutes. The door
  // cannot end before its two seconds; how long after them a loaded
  // machine takes does not matter.
  EXPECT_EQ(visit.Wait(60000), 1);
  EXPECT_GE(Clock::now() - started, std::chrono::seconds(2));
  visit.ReadRest();
  EXPECT_EQ(Printable(visit.Received()), Printable(kBanner))
      << "the caller is sent nothing more";
  EXPECT_EQ(PrintableTail(visit.LocalOutput(), kHangUpBlock.size()),
            Printable(kHangUpBlock));
  const std::string log = logs.Read("sysop.log");
  EXPECT_NE(log.find("end: exit code 1: the caller's time is up: 2 s (line "
                     "18 \"2\", line 19 \"0\" of DOOR.SYS), "
                     "VOSK11D_TIME_LEFT=on\n"),
            std::string::npos)
      << log;
}

TEST(TimeLeftTest, WithoutTheSettingTheTimeLeftChangesNothing) {
  Visit visit(Line::kTcp);
  visit.WriteDoorSys(DoorSysWithTwoSecondsLeft());
  ASSERT_TRUE(visit.Start());
  ASSERT_TRUE(visit.ReadUntil(kAnsiQuestionMarker))
      << Printable(visit.Received());
  // Well past the two seconds, the door still waits for its answer.
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  ASSERT_TRUE(visit.Running());
  visit.Type("Y");
  ASSERT_TRUE(visit.ReadUntil(kColorPromptMarker))
      << Printable(visit.Received());
  visit.HangUp();
  EXPECT_EQ(visit.Wait(5000), 1);
}

}  // namespace
