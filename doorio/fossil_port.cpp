// SPDX-License-Identifier: MIT
// FOSSIL port control: functions 04h, 00h and 05h with their status blocks.

#include "doorio/fossil_port.h"

#include <string>

#include "doorio/door_console.h"
#include "doorio/fossil_call.h"
#include "errorlog/fatal_error.h"

namespace {

struct RateRow {
  std::uint16_t rate;
  std::uint8_t line_parameters;  // rate bits 7-5, parity 4-3, stop 2, word 1-0
};

// clang-format off
constexpr RateRow kRates[] = {
    {  300,  67},  // 010 00 0 11
    { 1200, 131},  // 100 00 0 11
    { 2400, 163},  // 101 00 0 11
    { 4800, 195},  // 110 00 0 11
    { 9600, 227},  // 111 00 0 11
    {19200,   3},  // 000 00 0 11
    {38400,  35},  // 001 00 0 11
    {57600,  51},  // 001 10 0 11: the 38400 code with the other no-parity pattern
};
// clang-format on

// A rate the table lacks (a drop file may report 14400 or 115200) still gets
// a set-rate call. It asks for 8N1 with the highest rate code, 001 (38400),
// because a caller's line that runs faster than the door asked is harmless,
// and no rate the drop files report is better served by a slower code.
constexpr std::uint8_t kUnlistedRate = 35;

}  // namespace

std::uint8_t FossilLineParameters(std::uint16_t baud) {
  for (const RateRow& row : kRates)
    if (row.rate == baud) return row.line_parameters;
  return kUnlistedRate;
}

void FossilInit(std::uint8_t port) {
  const std::uint16_t answer = FossilCall(platform::kFossilInitialize, port);
  if (answer != platform::kDriverPresent) {
    DoorStatusBlock(" Error initializing COM" + std::to_string(port) + ".");
    FatalError("01");
  }
  DoorStatusBlock(" Fossil driver initialized.");
}

void FossilSetBaud(std::uint8_t port, std::uint16_t baud) {
  FossilCall(platform::kFossilSetParameters, port, FossilLineParameters(baud));
  DoorStatusBlock(" CommPort Initialized at " + std::to_string(baud) +
                  " baud.");
}

void FossilDeinit(std::uint8_t port) {
  FossilCall(platform::kFossilDeinitialize, port);
  // A capital D on purpose: HangUpExit's message has a small one.
  DoorStatusBlock(" Fossil Driver de-initialized.");
}
