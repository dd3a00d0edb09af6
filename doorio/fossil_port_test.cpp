// SPDX-License-Identifier: MIT
#include "doorio/fossil_port.h"

#include <filesystem>
#include <string>

#include "tests/support/door_fixture.h"
#include "tests/support/screens.h"

namespace {

// FatalError writes its logs into the current directory: each test runs in
// a fresh temporary one.
using FossilPortTest = DoorFileTest;

// No init answer is set here, so the test rests on the fixture's driver answering 1954h by
// default; any other answer would take FossilInit into FatalError.
TEST_F(FossilPortTest, InitCallsFunction04hWithThePortIndexAndShowsItsBlock) {
  FossilInit(2);
  ASSERT_EQ(fake::FossilCalls().size(), 1u);
  const platform::FossilRegisters& call = fake::FossilCalls()[0];
  EXPECT_EQ(call.ah, 0x04);
  EXPECT_EQ(call.al, 0x00);
  EXPECT_EQ(call.bx, 0);
  EXPECT_EQ(call.dx, 1);  // COM2
  EXPECT_EQ(Printable(fake::LocalScreen()), Printable(kDriverInitializedBlock));
  // Status blocks go out through LocalWrite and not DoorWrite, so the caller's line must stay
  // silent.
  EXPECT_EQ(fake::CallerReceived(), "");
}

TEST_F(FossilPortTest, InitFailureShowsTheComNumberThenFatalError01) {
  // FossilInit accepts 1954h alone: 1953h is one below it and 5419h has its two bytes swapped, so
  // a test of one byte or of mere non-zero would let a wrong answer through.
  for (const std::uint16_t answer : {0x0000, 0x1953, 0x5419, 0xFFFF}) {
    fake::Reset();
    // FatalError's line takes its date and time from this clock: hour 14 gives 14 % 12 = 2 with
    // "pm", and minute 5 is padded to "05".
    fake::SetNow({1996, 3, 7, 14, 5});
    fake::SetInitAnswer(answer);
    // FatalError appends to its logs, so without the removal the second answer would find two
    // lines in error.log.
    std::filesystem::remove(directory_ + "/error.log");
    std::filesystem::remove(directory_ + "/news.dat");

    EXPECT_EQ(EXIT_CODE_OF(FossilInit(2)), 1) << answer;
    EXPECT_EQ(fake::FossilCalls().size(), 1u) << "no deactivation call";
    EXPECT_EQ(fake::FossilCalls()[0].dx, 1);
    // The order matters: FossilInit writes its block first, and FatalError shows its own line only
    // after both logs are closed.
    EXPECT_EQ(Printable(fake::LocalScreen()),
              Printable(kStatusBlockHead +
                        "\365 Error initializing COM2.\r\n"
                        "* ERROR 01 occurred on 03/07/1996 at 2:05 pm\r\n"));
    EXPECT_EQ(fake::CallerReceived(), "");
    EXPECT_EQ(ReadFile("error.log"),
              "* ERROR 01 occurred on 03/07/1996 at 2:05 pm\r\n");
    // The whole wait is FatalError's one two-second pause before it ends the program.
    EXPECT_EQ(fake::NowMs(), 2000);
  }
}

TEST_F(FossilPortTest, InitFailureNamesTheComNumberInFull) {
  fake::SetInitAnswer(0);
  // A port of two digits shows that the message keeps the number uncut and counted from 1, while
  // the driver gets 11.
  EXPECT_EQ(EXIT_CODE_OF(FossilInit(12)), 1);
  EXPECT_EQ(fake::FossilCalls()[0].dx, 11);
  EXPECT_NE(fake::LocalScreen().find("\365 Error initializing COM12.\r\n"),
            std::string::npos)
      << Printable(fake::LocalScreen());
}

TEST_F(FossilPortTest, SetBaudSendsTheRateTableByteAndShowsTheRate) {
  struct Case {
    std::uint16_t baud;
    std::uint8_t byte;
    const char* line;
  };
  // clang-format off
  const Case cases[] = {
      {  300,  67, "\365 CommPort Initialized at 300 baud.\r\n"},
      { 1200, 131, "\365 CommPort Initialized at 1200 baud.\r\n"},
      { 2400, 163, "\365 CommPort Initialized at 2400 baud.\r\n"},
      { 4800, 195, "\365 CommPort Initialized at 4800 baud.\r\n"},
      { 9600, 227, "\365 CommPort Initialized at 9600 baud.\r\n"},
      {19200,   3, "\365 CommPort Initialized at 19200 baud.\r\n"},
      {38400,  35, "\365 CommPort Initialized at 38400 baud.\r\n"},
      {57600,  51, "\365 CommPort Initialized at 57600 baud.\r\n"},
      // Not in the table: still a set-rate call, 8N1 at the highest code.
      {14400,  35, "\365 CommPort Initialized at 14400 baud.\r\n"},
      {65535,  35, "\365 CommPort Initialized at 65535 baud.\r\n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    fake::Reset();
    FossilSetBaud(1, c.baud);
    ASSERT_EQ(fake::FossilCalls().size(), 1u) << c.baud;
    EXPECT_EQ(fake::FossilCalls()[0].ah, 0x00) << c.baud;
    EXPECT_EQ(fake::FossilCalls()[0].al, c.byte) << c.baud;
    EXPECT_EQ(fake::FossilCalls()[0].dx, 0) << c.baud;
    EXPECT_EQ(FossilLineParameters(c.baud), c.byte) << c.baud;
    // The block names the rate asked for, not the one the byte selects: 14400 sends 35, the same
    // byte as 38400, yet reads 14400.
    EXPECT_EQ(Printable(fake::LocalScreen()),
              Printable(kStatusBlockHead + c.line));
    EXPECT_EQ(fake::CallerReceived(), "");
  }
}

TEST_F(FossilPortTest, DeinitCallsFunction05hShowsItsBlockAndReturns) {
  // EXIT_CODE_OF gives -1 when the statement returns; HangUpExit makes the same driver call but
  // ends with 1.
  EXPECT_EQ(EXIT_CODE_OF(FossilDeinit(2)), -1);
  ASSERT_EQ(fake::FossilCalls().size(), 1u);
  EXPECT_EQ(fake::FossilCalls()[0].ah, 0x05);
  EXPECT_EQ(fake::FossilCalls()[0].dx, 1);
  // A capital D in "Driver", unlike the hang-up's line.
  EXPECT_EQ(Printable(fake::LocalScreen()), Printable(kPortReleasedBlock));
  EXPECT_EQ(fake::CallerReceived(), "");
}

}  // namespace
