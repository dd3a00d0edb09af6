// SPDX-License-Identifier: MIT
// Function 00h's line-parameter byte and the serial line's settings.

#include "platform/posix/line_params.h"

#include <iterator>

namespace platform::posix {
namespace {

// Turns a packed parameter byte into rate, word length, parity and stop bits, and writes such a
// set into a termios. Decoding looks the rate up by the byte's top three bits and masks out the
// other fields. Applying finds the speed_t in a second table and rewrites only the speeds and
// framing flags in memory, so fetching the settings and handing them to the terminal stay with the
// caller.
struct RateCode {
  std::uint8_t code;  // bits 7-5 of the byte
  long rate;
};

// clang-format off
constexpr RateCode kRateCodes[] = {
    {0, 19200}, {1, 38400}, {2,  300}, {3,  600},
    {4,  1200}, {5,  2400}, {6, 4800}, {7, 9600},
};

struct Speed {
  long rate;
  speed_t speed;
};

constexpr Speed kSpeeds[] = {
    {     50,      B50}, {     75,      B75}, {    110,     B110},
    {    134,     B134}, {    150,     B150}, {    200,     B200},
    {    300,     B300}, {    600,     B600}, {   1200,    B1200},
    {   1800,    B1800}, {   2400,    B2400}, {   4800,    B4800},
    {   9600,    B9600}, {  19200,   B19200}, {  38400,   B38400},
    {  57600,   B57600}, { 115200,  B115200}, { 230400,  B230400},
    { 460800,  B460800}, { 500000,  B500000}, { 576000,  B576000},
    { 921600,  B921600}, {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000},
    {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};
// clang-format on

constexpr bool CodesInOrder() {
  for (std::size_t i = 0; i < std::size(kRateCodes); ++i)
    if (kRateCodes[i].code != i) return false;
  return true;
}
// DecodeLineParameters uses the code as the index and never compares it, so a row moved or missing
// has to stop the build.
static_assert(std::size(kRateCodes) == 8 && CodesInOrder());

constexpr std::uint8_t kParityBits = 0x18;
constexpr std::uint8_t kSecondNoParity = 0x10;

}  // namespace

LineParameters DecodeLineParameters(std::uint8_t byte) {
  LineParameters parameters;
  const std::uint8_t code = byte >> 5;
  parameters.rate = kRateCodes[code].rate;
  // 51 (001 10 0 11) gives 57600 here, while 35 (001 00 0 11) keeps the table's 38400; both decode
  // to parity N.
  if (code == 1 && (byte & kParityBits) == kSecondNoParity)
    parameters.rate = 57600;
  switch ((byte & kParityBits) >> 3) {
    case 1:
      parameters.parity = 'O';
      break;
    case 3:
      parameters.parity = 'E';
      break;
    default:
      parameters.parity = 'N';
  }
  parameters.stop_bits = (byte & 0x04) != 0 ? 2 : 1;
  parameters.data_bits = 5 + (byte & 0x03);
  return parameters;
}

bool SpeedForRate(long rate, speed_t* speed) {
  for (const Speed& row : kSpeeds) {
    if (row.rate == rate) {
      *speed = row.speed;
      return true;
    }
  }
  return false;
}

void ApplyLineParameters(termios* settings, const LineParameters& parameters,
                         long lock_rate) {
  speed_t speed;
  // A rate with no row leaves both speeds as they were, and the framing below is still applied.
  if (SpeedForRate(lock_rate != 0 ? lock_rate : parameters.rate, &speed)) {
    ::cfsetispeed(settings, speed);
    ::cfsetospeed(settings, speed);
  }
  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  // The word length is a multi-bit field, so it is cleared before the OR: on Linux CS6 over a
  // leftover CS7 would read as CS8.
  settings->c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB);
  // data_bits must be 5 to 8, which the decoder's two-bit field ensures; parameters filled in by
  // hand must keep to it.
  settings->c_cflag |= kSizes[parameters.data_bits - 5];
  if (parameters.parity != 'N') settings->c_cflag |= PARENB;
  if (parameters.parity == 'O') settings->c_cflag |= PARODD;
  if (parameters.stop_bits == 2) settings->c_cflag |= CSTOPB;
}

}  // namespace platform::posix
