// SPDX-License-Identifier: MIT
#pragma once
// Function 00h's line-parameter byte, and what it makes of a serial line's
// terminal settings. The byte, by the published layout: rate bits 7-5
// (010 300, 011 600, 100 1200, 101 2400, 110 4800, 111 9600, 000 19200,
// 001 38400), parity bits 4-3 (00 and 10 none, 01 odd, 11 even), stop bit 2
// (0 one, 1 two), word length bits 1-0 (00 five bits to 11 eight). The rate
// code 001 with parity bits 10 is what doors send for 57600, and is taken so.

#include <termios.h>

#include <cstdint>

namespace platform::posix {

struct LineParameters {
  long rate = 0;  // bits per second
  int data_bits = 8;
  char parity = 'N';  // 'N', 'O' or 'E'
  int stop_bits = 1;
};

LineParameters DecodeLineParameters(std::uint8_t byte);

/// The terminal speed for a rate in bits per second; false when the system
/// has none for it.
bool SpeedForRate(long rate, speed_t* speed);

/// Sets the settings for the parameters, the rate replaced by lock_rate when
/// that is not 0. Leaves the rest (raw mode, modem control) as it is.
void ApplyLineParameters(termios* settings, const LineParameters& parameters,
                         long lock_rate);

}  // namespace platform::posix
