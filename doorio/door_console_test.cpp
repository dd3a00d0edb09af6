// SPDX-License-Identifier: MIT
#include "doorio/door_console.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/console.h"
#include "tests/support/door_fixture.h"
#include "tests/support/screens.h"

namespace {

constexpr std::uint16_t kBaud = 2400;
constexpr std::uint8_t kPort = 2;  // the driver is called with 1

using DoorConsoleTest = DoorTest;

std::vector<std::string> Without(const std::vector<std::string>& events,
                                 std::string_view prefix) {
  std::vector<std::string> kept;
  for (const auto& e : events)
    if (e.rfind(prefix, 0) != 0) kept.push_back(e);
  return kept;
}

TEST_F(DoorConsoleTest, RemoteTextIsOneWriteBlockThenItsEcho) {
  DoorWrite(kBaud, kPort, "A\033");
  const std::vector<std::string> want = {"fossil 19h dx=1 A\033",
                                         "local A\033"};
  EXPECT_EQ(fake::Events(), want);
  EXPECT_EQ(fake::CallerReceived(), "A\033");
  EXPECT_EQ(fake::StatusCalls(), 2) << "a status call a byte";
}

TEST_F(DoorConsoleTest, EveryByteValuePassesUnchanged) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  DoorWrite(kBaud, kPort, all);
  EXPECT_EQ(fake::CallerReceived(), all);
  EXPECT_EQ(fake::LocalScreen(), all);
}

TEST_F(DoorConsoleTest, EmptyTextMakesNoCallEvenWithoutCarrier) {
  fake::CarrierLostAfterStatusCalls(0);
  DoorWrite(kBaud, kPort, "");
  EXPECT_TRUE(fake::Events().empty());
}

TEST_F(DoorConsoleTest, CarrierLostMidTextEndsBeforeTheNextCharacter) {
  fake::CarrierLostAfterStatusCalls(3);
  EXPECT_EQ(EXIT_CODE_OF(DoorWrite(kBaud, kPort, "HELLO")), 1);
  EXPECT_EQ(fake::CallerReceived(), "HEL");
  EXPECT_EQ(Printable(fake::LocalScreen()), Printable("HEL" + kHangUpBlock));
  EXPECT_EQ(fake::FossilCalls().back().ah, 0x05);
  EXPECT_EQ(fake::FossilCalls().back().dx, 1);
}

TEST_F(DoorConsoleTest,
       CarrierLostAtAnyCharacterEndsThereAndEchoesTheRestOnly) {
  struct Case {
    int status_calls;  // with the carrier
    const char* sent;
  };
  const Case cases[] = {{0, ""}, {1, "H"}, {4, "HELL"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status_calls);
    fake::Reset();
    fake::CarrierLostAfterStatusCalls(c.status_calls);
    EXPECT_EQ(EXIT_CODE_OF(DoorWrite(kBaud, kPort, "HELLO")), 1);
    EXPECT_EQ(fake::CallerReceived(), c.sent);
    EXPECT_EQ(Printable(fake::LocalScreen()), Printable(c.sent + kHangUpBlock));
    EXPECT_EQ(fake::StatusCalls(), c.status_calls + 1);
    EXPECT_EQ(fake::FossilCalls().back().ah, 0x05);
  }
}

TEST_F(DoorConsoleTest, TheLastCharacterWithTheCarrierEndsTheTextInOrder) {
  fake::CarrierLostAfterStatusCalls(5);
  DoorWrite(kBaud, kPort, "HELLO");
  EXPECT_EQ(fake::CallerReceived(), "HELLO");
  EXPECT_EQ(fake::LocalScreen(), "HELLO");
  // The next text finds the carrier gone at its first character.
  EXPECT_EQ(EXIT_CODE_OF(DoorWrite(kBaud, kPort, "!")), 1);
  EXPECT_EQ(fake::CallerReceived(), "HELLO");
}

TEST_F(DoorConsoleTest, LocalModeMakesNoDriverCall) {
  struct Case {
    std::uint16_t baud;
    std::uint8_t port;
  };
  for (const Case c : {Case{0, 2}, Case{2400, 0}, Case{0, 0}}) {
    fake::Reset();
    fake::CarrierLostAfterStatusCalls(0);
    fake::TypeKeys("k");
    EXPECT_TRUE(CarrierDetected(c.baud, c.port));
    DoorWrite(c.baud, c.port, "hi");
    DoorClearScreen(c.baud, c.port);
    DoorGotoXY(c.baud, c.port, 5, 12);
    EXPECT_EQ(DoorReadKey(c.baud, c.port), 'k');
    EXPECT_TRUE(fake::FossilCalls().empty());
    EXPECT_EQ(Printable(fake::LocalScreen()), Printable("hi\033[2J\033[12;5H"));
  }
}

TEST_F(DoorConsoleTest, GotoXYIsRowThenColumnCutToTwoDigits) {
  struct Case {
    std::uint8_t column, row;
    const char* want;
  };
  const Case cases[] = {{5, 12, "\033[12;5H"},
                        {20, 17, "\033[17;20H"},
                        {100, 1, "\033[1;10H"},
                        {0, 255, "\033[25;0H"}};
  for (const Case& c : cases) {
    fake::Reset();
    DoorGotoXY(kBaud, kPort, c.column, c.row);
    EXPECT_EQ(Printable(fake::CallerReceived()), Printable(c.want));
  }
}

TEST_F(DoorConsoleTest, ClearScreenSendsNoCursorHome) {
  DoorClearScreen(kBaud, kPort);
  EXPECT_EQ(Printable(fake::CallerReceived()), Printable("\033[2J"));
}

TEST_F(DoorConsoleTest, CallerByteComesAfterOnePollAndOneReceivePause) {
  fake::CallerSends("q", 30);
  EXPECT_EQ(DoorReadKey(kBaud, kPort), 'q');
  // Polls at 0, 10, 20 and 30 ms find the byte at the fourth; one pause after
  // the status call and one after the receive call.
  EXPECT_EQ(fake::NowMs(), 50);
  const std::vector<std::string> want = {
      "fossil 03h al=00 dx=1",  // carrier, at the first poll
      "fossil 03h al=00 dx=1", "wait 10", "keytest",
      "fossil 03h al=00 dx=1", "wait 10", "keytest",
      "fossil 03h al=00 dx=1", "wait 10", "keytest",
      "fossil 03h al=00 dx=1", "wait 10", "keytest",
      "fossil 02h al=00 dx=1", "wait 10"};
  EXPECT_EQ(fake::Events(), want);
}

TEST_F(DoorConsoleTest, ControlBytesAndLowerCaseComeUnchanged) {
  for (const char c : {'\0', '\033', '\r', 'a', '\377'}) {
    fake::Reset();
    fake::CallerSends(std::string(1, c));
    EXPECT_EQ(DoorReadKey(kBaud, kPort), c);
  }
}

TEST_F(DoorConsoleTest, CarrierIsTestedAtEveryHundredthPoll) {
  fake::CallerSends("x", 250 * 10);
  EXPECT_EQ(DoorReadKey(kBaud, kPort), 'x');
  // 251 polls, each with its status call, and carrier tests at polls 0,
  // 100 and 200.
  int status_calls = 0;
  for (const auto& call : fake::FossilCalls()) status_calls += call.ah == 0x03;
  EXPECT_EQ(status_calls, 251 + 3);
}

TEST_F(DoorConsoleTest, CarrierLostWhileWaitingHangsUpAtTheNextHundredthPoll) {
  fake::CarrierLostAfterStatusCalls(2);  // the first carrier test and poll 0
  EXPECT_EQ(EXIT_CODE_OF(DoorReadKey(kBaud, kPort)), 1);
  EXPECT_EQ(fake::NowMs(), 100 * 10);
  EXPECT_EQ(fake::FossilCalls().back().ah, 0x05);
  EXPECT_EQ(fake::SysopCause(), "the caller hung up: COM2 lost its carrier");
  // The end line as soon as a poll's status shows the carrier gone (poll 1,
  // after one pause), long before the release and its status block.
  const std::vector<std::string>& events = fake::Events();
  const std::string end =
      "log end: exit code 1: the caller hung up: COM2 lost its carrier";
  std::size_t waits = 0;
  std::size_t at = 0;
  while (at < events.size() && events[at] != end)
    waits += events[at++] == "wait 10";
  ASSERT_LT(at, events.size());
  EXPECT_EQ(waits, 1u);
  EXPECT_EQ(std::count(events.begin(), events.end(), end), 1);
}

TEST_F(DoorConsoleTest, InactivityLimitIs18000Polls) {
  fake::CallerSends("x", 18000 * 10);  // would arrive after the last poll
  EXPECT_EQ(EXIT_CODE_OF(DoorReadKey(kBaud, kPort)), 1);
  EXPECT_EQ(fake::NowMs(), 18000 * 10);
  EXPECT_EQ(fake::CallerReceived(), "");
  EXPECT_EQ(PrintableTail(fake::LocalScreen(), kHangUpBlock.size()),
            Printable(kHangUpBlock));
  EXPECT_EQ(fake::SysopCause(), "no key from the caller for three minutes");
}

TEST_F(DoorConsoleTest, LimitWinsOverAByteArrivingAtThe18000thPoll) {
  fake::CallerSends("x", 17999 * 10);  // seen by the status call of poll 18000
  EXPECT_EQ(EXIT_CODE_OF(DoorReadKey(kBaud, kPort)), 1);
  EXPECT_EQ(fake::FossilCalls().back().ah, 0x05);
}

TEST_F(DoorConsoleTest, ByteAtThe17999thPollIsReturned) {
  fake::CallerSends("x", 17998 * 10);
  EXPECT_EQ(DoorReadKey(kBaud, kPort), 'x');
}

TEST_F(DoorConsoleTest, LocalKeyWinsAndCallerByteWaitsForTheNextCall) {
  fake::CallerSends("c", 20);
  fake::TypeKeys("L", 20);
  EXPECT_EQ(DoorReadKey(kBaud, kPort), 'L');
  EXPECT_EQ(DoorReadKey(kBaud, kPort), 'c');
}

TEST_F(DoorConsoleTest, ExtendedLocalKeyIsTwoReadsAndTheScanCodeComesAtOnce) {
  fake::TypeKeys(std::string("\0H", 2));
  EXPECT_EQ(DoorReadKey(kBaud, kPort), '\0');
  const long before = fake::NowMs();
  EXPECT_EQ(DoorReadKey(kBaud, kPort), 'H');
  EXPECT_EQ(fake::NowMs() - before, 10);  // the first poll
}

TEST_F(DoorConsoleTest, FailedReceivesAreRetriedThenHangUp) {
  fake::CallerSends("z");
  fake::ReceiveFailures(5);
  EXPECT_EQ(DoorReadKey(kBaud, kPort), 'z');
  int receives = 0;
  for (const auto& call : fake::FossilCalls()) receives += call.ah == 0x02;
  EXPECT_EQ(receives, 6);

  fake::Reset();
  fake::CallerSends("z");
  fake::ReceiveFailures(18000);
  EXPECT_EQ(EXIT_CODE_OF(DoorReadKey(kBaud, kPort)), 1);
  EXPECT_EQ(fake::NowMs(), 10 + 18000 * 10);
}

TEST_F(DoorConsoleTest, HangUpSendsNothingToTheCaller) {
  EXPECT_EQ(EXIT_CODE_OF(HangUpExit(3)), 1);
  EXPECT_EQ(fake::CallerReceived(), "");
  ASSERT_EQ(fake::FossilCalls().size(), 1u);
  EXPECT_EQ(fake::FossilCalls()[0].ah, 0x05);
  EXPECT_EQ(fake::FossilCalls()[0].dx, 2);
  // The end line first, then the release and its status block.
  ASSERT_FALSE(fake::Events().empty());
  EXPECT_EQ(fake::Events()[0],
            "log end: exit code 1: the caller hung up: COM3 lost its carrier");
  EXPECT_EQ(fake::Events()[1], "fossil 05h al=00 dx=2");
  EXPECT_EQ(Without(Without(fake::Events(), "fossil"), "log").size(), 5u);
}

TEST_F(DoorConsoleTest, TheCallersTimeEndsTheVisitAsTheIdleLimitDoes) {
  // Two seconds from now on the scripted clock, in the middle of a wait
  // for a key: looked at once a second, with the carrier.
  platform::Delay(500);
  DoorEndVisitAfter(2, "the caller's time is up");
  EXPECT_EQ(EXIT_CODE_OF(DoorReadKey(kBaud, kPort)), 1);
  EXPECT_EQ(fake::NowMs(), 500 + 2000);
  EXPECT_EQ(fake::CallerReceived(), "");
  EXPECT_EQ(fake::FossilCalls().back().ah, 0x05);
  EXPECT_EQ(PrintableTail(fake::LocalScreen(), kHangUpBlock.size()),
            Printable(kHangUpBlock));
  EXPECT_EQ(fake::SysopCause(), "the caller's time is up");
}

TEST_F(DoorConsoleTest, KeysWithinTheCallersTimeComeAsEver) {
  DoorEndVisitAfter(2, "the caller's time is up");
  fake::CallerSends("a", 1500);
  EXPECT_EQ(DoorReadKey(kBaud, kPort), 'a');
  // A wait that begins after the time is up ends at its first poll.
  platform::Delay(1000);
  EXPECT_EQ(EXIT_CODE_OF(DoorReadKey(kBaud, kPort)), 1);
  EXPECT_EQ(fake::SysopCause(), "the caller's time is up");
}

TEST_F(DoorConsoleTest, WithNoTimeKeptOnlyTheIdleLimitEndsAWait) {
  DoorEndVisitAfter(2, "the caller's time is up");
  DoorEndVisitAfter(0, "");
  EXPECT_EQ(EXIT_CODE_OF(DoorReadKey(kBaud, kPort)), 1);
  EXPECT_EQ(fake::NowMs(), 18000 * 10);
  EXPECT_EQ(fake::SysopCause(), "no key from the caller for three minutes");
}

TEST_F(DoorConsoleTest, OnABusyMachineTheLimitsHoldByTheClock) {
  // Each 10 ms pause takes longer than asked: the carrier is still tested
  // after every second of the clock, and the idle limit is still three
  // minutes of it, however few polls those are.
  struct Case {
    long overrun_ms;     // how much longer every pause takes
    long hang_up_at_ms;  // the carrier test that finds the carrier gone
  };
  // clang-format off
  const Case cases[] = {
    {0,    1000},  // poll 100, as ever
    {5,    1005},  // poll 67
    {20,   1020},  // poll 34
    {1990, 2000},  // every poll
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.overrun_ms);
    fake::Reset();
    fake::DelaysOverrun(c.overrun_ms);
    EXPECT_EQ(EXIT_CODE_OF(DoorReadKey(kBaud, kPort)), 1);
    EXPECT_EQ(fake::NowMs(), 180000);
    EXPECT_EQ(fake::SysopCause(), "no key from the caller for three minutes");

    fake::Reset();
    fake::DelaysOverrun(c.overrun_ms);
    fake::CarrierLostAfterStatusCalls(2);  // the first test and poll 0
    EXPECT_EQ(EXIT_CODE_OF(DoorReadKey(kBaud, kPort)), 1);
    EXPECT_EQ(fake::NowMs(), c.hang_up_at_ms);
    EXPECT_EQ(fake::SysopCause(), "the caller hung up: COM2 lost its carrier");
  }
}

}  // namespace
