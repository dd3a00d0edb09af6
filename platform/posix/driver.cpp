// SPDX-License-Identifier: MIT
// The FOSSIL driver on Linux: functions 00h to 05h over the lines of the
// port map, one line per COM port.

#include "platform/posix/driver.h"

#include <array>
#include <vector>

#include "platform/fossil.h"
#include "platform/posix/driver_line.h"
#include "platform/posix/driver_port_map.h"

namespace platform {
namespace {

using posix::Line;

constexpr std::uint16_t kDriverPresent = 0x1954;
constexpr std::uint16_t kNoCharacter = 0x8000;   // AH bit 7: time-out
constexpr std::uint16_t kClosedStatus = 0x6008;  // no carrier, nothing held

constexpr std::size_t kPorts = 256;

// Set when a line on standard input and output opens, and never cleared:
// from then on the terminal is the caller's.
bool stdio_line_opened = false;

// At namespace scope rather than inside a function: the lines are reached
// twice for every byte sent, and a function's static is guarded each time.
std::array<Line, kPorts> lines;

std::array<Line, kPorts>& Lines() { return lines; }

// The open lines, so that what runs before every pause of the program does
// not walk all the ports.
std::vector<Line*> open_lines;

void NoteOpenLines() {
  open_lines.clear();
  for (Line& line : Lines())
    if (line.open) open_lines.push_back(&line);
}

std::uint16_t Initialize(Line* line, int com) {
  if (line->open) return kDriverPresent;
  const std::optional<posix::PortMapping> mapping =
      posix::ParsePortMapping(com, posix::PortMapValue(com));
  if (!mapping || !posix::LineOpen(line, *mapping)) return 0;
  if (mapping->kind == posix::LineKind::kStdio) stdio_line_opened = true;
  NoteOpenLines();
  return kDriverPresent;
}

void Release(Line* line) {
  posix::LineRelease(line);
  NoteOpenLines();
}

}  // namespace

std::uint16_t FossilInterrupt(const FossilRegisters& registers) {
  if (registers.dx >= kPorts)
    return registers.ah == 0x02 ? kNoCharacter : kClosedStatus;
  Line* line = &Lines()[registers.dx];
  switch (registers.ah) {
    case 0x00:
      if (!line->open) return kClosedStatus;
      posix::LineSetParameters(line, registers.al);
      return posix::LineStatus(line);
    case 0x01:
      if (!line->open) return kClosedStatus | kNoCharacter;
      if (!posix::LineTransmit(line, static_cast<char>(registers.al)))
        return posix::LineStatusKnown(*line) | kNoCharacter;
      return posix::LineStatusKnown(*line);
    case 0x02: {
      char byte;
      if (!line->open || !posix::LineReceive(line, &byte)) return kNoCharacter;
      return static_cast<unsigned char>(byte);
    }
    case 0x03:
      return line->open ? posix::LineStatus(line) : kClosedStatus;
    case 0x04:
      return Initialize(line, registers.dx + 1);
    case 0x05:
      if (line->open) Release(line);
      return 0;
    default:
      return 0;
  }
}

namespace posix {

bool StdioLineOpen() { return stdio_line_opened; }

bool DriverLineOpen() { return !open_lines.empty(); }

void DriverFlush() {
  for (Line* line : open_lines) LineFlush(line, kStallLimitMs);
}

void DriverReleaseAll() {
  // Release changes the list; it is walked from a copy.
  const std::vector<Line*> lines = open_lines;
  for (Line* line : lines) Release(line);
}

}  // namespace posix
}  // namespace platform
