// SPDX-License-Identifier: MIT
#include "control/banner.h"

#include <string>

#include "tests/support/door_fixture.h"
#include "tests/support/screens.h"

namespace {

// Plays the greeting and the farewell against a faked caller, FOSSIL driver and clock, in remote
// and in local mode. Each test picks the mode through DoorInfo, queues a key or a lost carrier,
// runs one function and compares the texts, driver calls and order of events left behind. Exit
// code -1 means the function returned, 0 an orderly end and 1 a hang-up.
constexpr std::uint16_t kBaud = 2400;
constexpr std::uint8_t kPort = 2;

class BannerTest : public DoorTest {
 protected:
  void Remote() {
    DoorInfo.Port = kPort;
    DoorInfo.Baud = kBaud;
    DoorInfo.LocalMode = false;
  }
  void Local() { DoorInfo.LocalMode = true; }

  // Counts by the function number in AH: 05h releases the port and 02h waits for a received
  // character.
  int FossilCallsOf(std::uint8_t function) {
    int n = 0;
    for (const auto& call : fake::FossilCalls()) n += call.ah == function;
    return n;
  }
};

// Covers the near misses too: M and O stand on either side of N, and NUL could match a string's
// terminator. Receiving exactly the banner shows that the key was not echoed.
TEST_F(BannerTest, EveryAnswerButNAcceptsAndNothingIsEchoed) {
  for (const char key : {'Y', 'y', '\r', ' ', '\033', '\0', 'x', 'M', 'O'}) {
    SCOPED_TRACE(Printable(std::string(1, key)));
    fake::Reset();
    // Reset comes first in each round, so the mode is set again here before the key is queued.
    Remote();
    fake::CallerSends(std::string(1, key));
    EXPECT_EQ(EXIT_CODE_OF(BannerAndAnsiCheck()), -1);
    EXPECT_EQ(Printable(fake::CallerReceived()), Printable(kBanner));
    // The whole echo went through standard output, after the re-open.
    EXPECT_EQ(Printable(fake::LocalStdout()), Printable(kBanner));
    EXPECT_EQ(FossilCallsOf(0x05), 0);
  }
}

TEST_F(BannerTest, RemoteRefusalWaitsThenReleasesThePortAndEndsWithZero) {
  for (const char key : {'N', 'n'}) {
    fake::Reset();
    Remote();
    fake::CallerSends(std::string(1, key));
    EXPECT_EQ(EXIT_CODE_OF(BannerAndAnsiCheck()), 0);
    EXPECT_EQ(Printable(fake::CallerReceived()),
              Printable(kBanner + kAnsiRefusal));
    EXPECT_EQ(Printable(fake::LocalStdout()),
              Printable(kBanner + kAnsiRefusal + kPortReleasedBlock + "\r\n"));
    ASSERT_GE(fake::Events().size(), 3u);
    const auto& events = fake::Events();
    // The refusal's last text, the 3 seconds, then the release.
    const auto release = events.end() - 1 - 6;  // the block is 6 local writes
    // Port 2 appears as dx=1, because the driver counts ports from 0.
    EXPECT_EQ(*release, "fossil 05h al=00 dx=1");
    EXPECT_EQ(*(release - 1), "wait 3000");
    EXPECT_EQ(*(release - 2), "local Taking you back to the BBS...\r\n");
    EXPECT_EQ(FossilCallsOf(0x05), 1);
  }
}

// The last event is the wait, so neither a release nor the blank line that goes with it may
// follow.
TEST_F(BannerTest, LocalRefusalMakesNoDriverCallAndNoExtraLine) {
  Local();
  fake::TypeKeys("n");
  EXPECT_EQ(EXIT_CODE_OF(BannerAndAnsiCheck()), 0);
  EXPECT_TRUE(fake::FossilCalls().empty());
  EXPECT_EQ(Printable(fake::LocalScreen()), Printable(kBanner + kAnsiRefusal));
  EXPECT_EQ(fake::Events().back(), "wait 3000");
  EXPECT_EQ(fake::NowMs(), 3000);
}

TEST_F(BannerTest, CarrierLostWhileTheQuestionWaitsIsAHangUp) {
  Remote();
  // One status call goes with each character sent, so this count lets the whole banner out and the
  // carrier drops while the answer is awaited.
  fake::CarrierLostAfterStatusCalls(int(kBanner.size()) + 2);
  EXPECT_EQ(EXIT_CODE_OF(BannerAndAnsiCheck()), 1);
  EXPECT_EQ(Printable(fake::CallerReceived()), Printable(kBanner));
}

TEST_F(BannerTest, ExitScreenClearsPlacesItsTwoLinesAndWaitsForNoKey) {
  Remote();
  ExitScreen(kBaud, kPort, "Federalist Papers");
  EXPECT_EQ(Printable(fake::CallerReceived()), Printable(kFarewell));
  EXPECT_EQ(fake::Events().back(), "wait 3000");
  // No receive call means no key was read; the screen goes by time alone.
  EXPECT_EQ(FossilCallsOf(0x02), 0);
}

TEST_F(BannerTest, ExitScreenCutsTheTitleLineAt255Characters) {
  Remote();
  ExitScreen(kBaud, kPort, std::string(300, 't'));
  const std::string& got = fake::CallerReceived();
  // The cursor sequence names the row first, so column 20, row 12 becomes 12;20.
  const std::string line_start = "\033[12;20H";
  const std::string line = got.substr(got.find(line_start) + line_start.size());
  EXPECT_EQ(line, "Quorvane * " + std::string(255 - 11, 't'));
}

TEST_F(BannerTest, ExitToBbsInRemoteModeReleasesThePortWithItsClosingLines) {
  Remote();
  EXPECT_EQ(EXIT_CODE_OF(ExitToBbs()), 0);
  EXPECT_EQ(Printable(fake::CallerReceived()), Printable(kFarewell));
  // The order matters: the farewell, then the driver's release block, then the closing line, with
  // the last two on the local screen alone.
  EXPECT_EQ(Printable(fake::LocalScreen()),
            Printable(kFarewell + kPortReleasedBlock + kComPortReleasedLine));
  EXPECT_EQ(FossilCallsOf(0x05), 1);
  EXPECT_EQ(fake::NowMs(), 3000);
}

TEST_F(BannerTest, ExitToBbsInLocalModeEndsAfterTheFarewellAlone) {
  Local();
  EXPECT_EQ(EXIT_CODE_OF(ExitToBbs()), 0);
  EXPECT_TRUE(fake::FossilCalls().empty());
  EXPECT_EQ(Printable(fake::LocalScreen()), Printable(kFarewell));
  EXPECT_EQ(fake::Events().back(), "wait 3000");
}

// Ten status calls let ten characters through. The hang-up takes over inside ExitScreen, so the
// orderly code 0 is not reached.
TEST_F(BannerTest, CarrierLostDuringTheFarewellIsAHangUpWithCodeOne) {
  Remote();
  fake::CarrierLostAfterStatusCalls(10);
  EXPECT_EQ(EXIT_CODE_OF(ExitToBbs()), 1);
  EXPECT_EQ(fake::CallerReceived(), kFarewell.substr(0, 10));
}

}  // namespace
