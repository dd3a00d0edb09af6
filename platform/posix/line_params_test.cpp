// SPDX-License-Identifier: MIT
#include "platform/posix/line_params.h"

#include <gtest/gtest.h>

namespace platform::posix {
namespace {

// Checks the decoder on literal bytes, then the speeds and flags that decoded parameters leave in
// a termios. Both tests walk a table and name the failing row by its byte, cast to int because a
// uint8_t would print as a character. The second passes the decoder's result straight to
// ApplyLineParameters, so a decoding mistake can fail it too; no terminal is opened.
TEST(LineParamsTest, BytesDecodeByThePublishedLayout) {
  struct Case {
    std::uint8_t byte;
    long rate;
    int data_bits;
    char parity;
    int stop_bits;
  };
  // clang-format off
  const Case cases[] = {
      // The bytes that the door sends, one per rate.
      { 67,   300, 8, 'N', 1},
      {131,  1200, 8, 'N', 1},
      {163,  2400, 8, 'N', 1},
      {195,  4800, 8, 'N', 1},
      {227,  9600, 8, 'N', 1},
      {  3, 19200, 8, 'N', 1},
      { 35, 38400, 8, 'N', 1},
      { 51, 57600, 8, 'N', 1},  // 001 10 0 11
      // The rest of the layout.
      { 99,   600, 8, 'N', 1},  // 011 00 0 11
      {  0, 19200, 5, 'N', 1},
      { 0x4A, 300, 7, 'O', 1},  // 010 01 0 10
      { 0xFD, 9600, 6, 'E', 2}, // 111 11 1 01
      { 0x53,  300, 8, 'N', 1}, // 010 10 0 11: the second no-parity pattern
      { 0x3B, 38400, 8, 'E', 1},// 001 11 0 11: 57600 only with parity bits 10
  };
  // clang-format on
  for (const Case& c : cases) {
    const LineParameters p = DecodeLineParameters(c.byte);
    EXPECT_EQ(p.rate, c.rate) << int(c.byte);
    EXPECT_EQ(p.data_bits, c.data_bits) << int(c.byte);
    EXPECT_EQ(p.parity, c.parity) << int(c.byte);
    EXPECT_EQ(p.stop_bits, c.stop_bits) << int(c.byte);
  }
}

TEST(LineParamsTest, SettingsTakeTheRateOrTheLockedRate) {
  struct Case {
    std::uint8_t byte;
    long lock_rate;
    speed_t speed;
    tcflag_t cflag;  // of CSIZE, PARENB, PARODD, CSTOPB
  };
  // clang-format off
  const Case cases[] = {
      {163,      0,   B2400, CS8},
      { 51,      0,  B57600, CS8},
      { 35,      0,  B38400, CS8},
      {163, 115200, B115200, CS8},
      { 0x4A,    0,    B300, CS7 | PARENB | PARODD},
      { 0xFD,    0,   B9600, CS6 | PARENB | CSTOPB},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Each row starts from a fresh termios, so no flags carry over. No row expects B1200, so a
    // speed that was not set shows up.
    termios settings{};
    ::cfsetispeed(&settings, B1200);
    ::cfsetospeed(&settings, B1200);
    // Parity and two stop bits start on, so the plain CS8 rows pass only if those flags are
    // cleared; CREAD stands for the flags that must survive.
    settings.c_cflag |= CS5 | PARENB | PARODD | CSTOPB | CREAD;
    // Byte 163 decodes to 2400, which the row with lock rate 115200 must override.
    ApplyLineParameters(&settings, DecodeLineParameters(c.byte), c.lock_rate);
    EXPECT_EQ(::cfgetospeed(&settings), c.speed) << int(c.byte);
    EXPECT_EQ(::cfgetispeed(&settings), c.speed) << int(c.byte);
    EXPECT_EQ(settings.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB), c.cflag)
        << int(c.byte);
    EXPECT_NE(settings.c_cflag & CREAD, 0u) << "other flags kept";
  }
}

}  // namespace
}  // namespace platform::posix
