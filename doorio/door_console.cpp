// SPDX-License-Identifier: MIT
// The door console over the FOSSIL driver and the local console.

#include "doorio/door_console.h"

#include <string>

#include "doorio/fossil_call.h"
#include "platform/console.h"
#include "platform/sysop_log.h"
#include "platform/system.h"

namespace {

using platform::kCarrier;
using platform::kDataWaiting;
using platform::kNoCharacter;

constexpr std::uint16_t kPollLimit = 18000;
constexpr int kPollMs = 10;
// The same limits on the clock: a poll takes longer than its pause on a
// busy machine, and the polls alone would then stretch both.
constexpr std::int64_t kIdleLimitMs = 180000;
constexpr std::int64_t kCarrierTestMs = 1000;

bool IsLocal(std::uint16_t baud, std::uint8_t port) {
  return port == 0 || baud == 0;
}

// When the caller's time is up, on platform::ClockMs(); -1 for never.
std::int64_t visit_end_ms = -1;
std::string visit_end_cause;

// The caller's time is up: the door ends as at the idle limit.
[[gnu::noinline]] void EndIfTimeIsUp(std::uint8_t port) {
  if (platform::ClockMs() < visit_end_ms) return;
  platform::SysopLogCause(visit_end_cause);
  HangUpExit(port);
}

// How the door ends once its caller has hung up, said to the sysop log.
[[gnu::noinline]] void HangUpSeen(std::uint8_t port) {
  platform::SysopLogCause("the caller hung up: COM" + std::to_string(port) +
                          " lost its carrier");
  platform::SysopLogEnd(platform::kExitError);
}

std::string FirstTwoDigits(std::uint8_t value) {
  return std::to_string(value).substr(0, 2);
}

}  // namespace

[[gnu::hot]] bool CarrierDetected(std::uint16_t baud, std::uint8_t port) {
  if (IsLocal(baud, port)) return true;
  return (FossilCall(platform::kFossilStatus, port) & kCarrier) != 0;
}

// Every byte the door sends comes this way. Remote, the text goes out in
// one driver call that takes the bytes as a status request and a byte sent
// for each would, up to the first that finds the carrier gone; the local
// echo is what went.
[[gnu::hot]] void DoorWrite(std::uint16_t baud, std::uint8_t port,
                            std::string_view text) {
  if (text.empty()) return;
  if (IsLocal(baud, port)) {
    platform::LocalWrite(text);
    return;
  }
  const std::size_t sent = FossilWriteText(port, text);
  if (sent != 0) platform::LocalWrite(std::string_view(text.data(), sent));
  if (sent != text.size()) HangUpExit(port);
}

[[gnu::hot]] char DoorReadKey(std::uint16_t baud, std::uint8_t port) {
  if (IsLocal(baud, port)) return platform::LocalReadKey();

  std::uint16_t polls = 0;
  bool caller_data = false;
  bool local_key = false;
  bool hang_up_seen = false;
  bool idle = false;
  const std::int64_t start_ms = platform::ClockMs();
  std::int64_t now_ms = start_ms;
  std::int64_t carrier_tested_ms = start_ms;
  do {
    if (polls % 100 == 0 || now_ms - carrier_tested_ms >= kCarrierTestMs) {
      carrier_tested_ms = now_ms;
      if (!CarrierDetected(baud, port)) HangUpExit(port);
      if (visit_end_ms >= 0) EndIfTimeIsUp(port);
    }
    const std::uint16_t status = FossilCall(platform::kFossilStatus, port);
    caller_data = (status & kDataWaiting) != 0;
    // A carrier once lost stays lost: the next carrier test ends the door
    // through HangUpExit. Its end line is written now, as a BBS may kill
    // the door before that test comes.
    if ((status & kCarrier) == 0 && !hang_up_seen) {
      hang_up_seen = true;
      HangUpSeen(port);
    }
    platform::Delay(kPollMs);
    ++polls;
    now_ms = platform::ClockMs();
    idle = polls == kPollLimit || now_ms - start_ms >= kIdleLimitMs;
    local_key = platform::LocalKeyPressed();
  } while (!caller_data && !idle && !local_key);

  if (local_key) return platform::LocalReadKey();
  // The limit wins over a byte that arrived at the very last poll.
  if (idle) {
    platform::SysopLogCause("no key from the caller for three minutes");
    HangUpExit(port);
  }

  polls = 0;
  std::uint16_t answer;
  do {
    answer = FossilCall(platform::kFossilReceive, port);
    platform::Delay(kPollMs);
    ++polls;
  } while ((answer & kNoCharacter) != 0 && polls != kPollLimit);
  if ((answer & kNoCharacter) != 0) HangUpExit(port);
  return static_cast<char>(answer & 0xFF);
}

void DoorEndVisitAfter(std::int32_t seconds, std::string_view cause) {
  visit_end_ms =
      seconds > 0 ? platform::ClockMs() + std::int64_t(seconds) * 1000 : -1;
  visit_end_cause = cause;
}

void DoorClearScreen(std::uint16_t baud, std::uint8_t port) {
  DoorWrite(baud, port, "\033[2J");
}

void DoorGotoXY(std::uint16_t baud, std::uint8_t port, std::uint8_t column,
                std::uint8_t row) {
  DoorWrite(baud, port,
            "\033[" + FirstTwoDigits(row) + ";" + FirstTwoDigits(column) + "H");
}

void DoorStatusBlock(std::string_view message) {
  platform::LocalWrite("\r\n\r\n");
  platform::LocalWrite("\364 Corvel v2.1\r\n");
  platform::LocalWrite("\365");
  platform::LocalWrite(message);
  platform::LocalWrite("\r\n");
}

// Kept out of the hot paths that it ends.
[[gnu::noinline]] void HangUpExit(std::uint8_t port) {
  HangUpSeen(port);
  FossilCall(platform::kFossilDeinitialize, port);
  // A small d on purpose: a hang-up reads apart from FossilDeinit's "Driver".
  DoorStatusBlock(" Fossil driver de-initialized.");
  platform::ProgramExit(platform::kExitError);
}
