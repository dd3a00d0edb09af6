// SPDX-License-Identifier: MIT
// The FOSSIL driver on Linux: functions 00h to 05h over the lines of the
// port map, one line per COM port.

#include "platform/posix/driver.h"

#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "platform/fossil.h"
#include "platform/posix/driver_line.h"
#include "platform/posix/driver_port_map.h"
#include "platform/posix/signals.h"
#include "platform/sysop_log.h"
#include "platform/system.h"

namespace platform {
namespace {

using posix::Line;

// No carrier, nothing held.
constexpr std::uint16_t kClosedStatus = kRoom | kEmpty | kAlwaysSet;

constexpr std::size_t kPorts = 256;

// Set when a line on standard input and output opens, and never cleared:
// from then on the terminal is the caller's.
bool stdio_line_opened = false;

// Set when any line opens, and never cleared: the door is in remote mode.
bool line_was_opened = false;

// Set when a line on standard input opens, and never cleared: the local
// keyboard is the caller's.
bool keyboard_line_opened = false;

// The descriptor the drop file names for the caller's line; -1 for none.
int drop_file_handle = -1;

// A line exists only while its port is open: a door uses one port of the
// 256. Reached for every text sent and every poll of a key wait.
std::array<std::unique_ptr<Line>, kPorts> lines;

// The open lines, so that what runs before every delay of the program does
// not walk all the ports. An array, not a vector: it is read at every delay
// of an idle door, and a vector's elements would sit on a heap page of
// their own.
struct OpenLines {
  std::size_t count = 0;
  std::array<Line*, kPorts> at{};
  Line* const* begin() const { return at.data(); }
  Line* const* end() const { return at.data() + count; }
};
OpenLines open_lines;

void NoteOpenLines() {
  open_lines.count = 0;
  for (const std::unique_ptr<Line>& line : lines)
    if (line) open_lines.at[open_lines.count++] = line.get();
}

// Why a line could not be opened, in words, from the errno its open left.
std::string OpenFailure(const posix::PortMapping& mapping, int error) {
  if (mapping.kind == posix::LineKind::kFd)
    return posix::NotPassedDescriptor(mapping.fd) + ": the BBS passed none";
  if (mapping.kind == posix::LineKind::kStdio)
    return "standard input or output is closed";
  std::string words = std::strerror(error);
  for (char& c : words) c = static_cast<char>(std::tolower(c));
  return words;
}

std::uint16_t Initialize(std::size_t port) {
  if (lines[port]) return kDriverPresent;
  const int com = static_cast<int>(port) + 1;
  posix::PortMapReading reading = posix::ReadPortMap(com);
  std::optional<posix::PortMapping>& mapping = reading.mapping;
  const std::string& quoted = reading.quoted;
  if (!mapping) {
    platform::SysopLogCause(quoted + std::string(posix::kNotAPortSetting));
    return 0;
  }
  std::string chosen;  // door32: the line it stands for, in words
  if (mapping->kind == posix::LineKind::kDoor32) {
    if (!posix::ChooseDoor32Line(&*mapping, drop_file_handle, &chosen)) {
      platform::SysopLogCause(quoted + ": " + chosen);
      return 0;
    }
    chosen = ": " + chosen;
  }
  // Not value-initialised: that would clear its 4 KiB transmit buffer,
  // which LineOpen leaves as it is.
  std::unique_ptr<Line> line(new Line);
  errno = 0;
  std::string refused;
  if (!posix::LineOpen(line.get(), *mapping, &refused)) {
    // Told to end before the line was open: the door ends as the signal
    // asks, having opened nothing, so it shows and logs nothing as open.
    if (posix::HangUpSignalled())
      platform::SysopLogCause(quoted +
                              ": hung up (SIGHUP or SIGTERM) before the line "
                              "was open");
    EndIfRequested();
    platform::SysopLogCause(
        quoted + ": " +
        (refused.empty() ? OpenFailure(*mapping, errno) : refused));
    return 0;
  }
  // A line that is standard output (stdio, or fd:0 where standard output
  // is the same socket) would get the local copy a second time; one that is
  // standard input leaves no local keyboard.
  if (mapping->kind == posix::LineKind::kStdio ||
      posix::SameFile(line->out_fd, STDOUT_FILENO))
    stdio_line_opened = true;
  if (posix::SameFile(line->in_fd, STDIN_FILENO)) keyboard_line_opened = true;
  line_was_opened = true;
  lines[port] = std::move(line);
  platform::SysopLog("COM" + std::to_string(com) + " opened: " + quoted +
                     chosen);
  NoteOpenLines();
  return kDriverPresent;
}

void Release(Line* line) {
  posix::LineRelease(line);
  for (std::unique_ptr<Line>& held : lines)
    if (held.get() == line) held.reset();
  NoteOpenLines();
}

}  // namespace

void FossilDropFileHandle(int handle) { drop_file_handle = handle; }

namespace {

// Every function but the two of the per-byte path.
[[gnu::noinline]] std::uint16_t OtherFunction(
    const FossilRegisters& registers) {
  if (registers.dx >= kPorts)
    return registers.ah == kFossilReceive ? kNoCharacter : kClosedStatus;
  Line* line = lines[registers.dx].get();
  switch (registers.ah) {
    case kFossilSetParameters:
      if (line == nullptr) return kClosedStatus;
      posix::LineSetParameters(line, registers.al);
      return posix::LineStatus(line);
    case kFossilTransmit:  // a port not open: 01h and 03h come here only then
      return kClosedStatus | kNoCharacter;
    case kFossilStatus:
      return kClosedStatus;
    case kFossilReceive: {
      char byte;
      if (line == nullptr || !posix::LineReceive(line, &byte))
        return kNoCharacter;
      return static_cast<unsigned char>(byte);
    }
    case kFossilInitialize:
      return Initialize(registers.dx);
    case kFossilDeinitialize:
      if (line != nullptr) Release(line);
      return 0;
    default:
      return 0;
  }
}

}  // namespace

[[gnu::hot]] std::uint16_t FossilInterrupt(const FossilRegisters& registers) {
  // A status request (03h) comes at every poll of a key wait, and with a
  // byte sent (01h) for every byte sent one at a time: their path is short
  // enough to be inlined at the call.
  Line* line = registers.dx < kPorts ? lines[registers.dx].get() : nullptr;
  if (line != nullptr && registers.ah == kFossilStatus)
    return posix::LineStatus(line);
  if (line != nullptr && registers.ah == kFossilTransmit) {
    if (!posix::LineTransmit(line, static_cast<char>(registers.al)))
      return posix::LineStatusKnown(*line) | kNoCharacter;
    return posix::LineStatusKnown(*line);
  }
  return OtherFunction(registers);
}

[[gnu::hot]] std::size_t FossilWriteBlock(std::uint16_t port_index,
                                          std::string_view bytes) {
  // A port not open answers a status request with no carrier.
  Line* line = port_index < kPorts ? lines[port_index].get() : nullptr;
  return line != nullptr ? posix::LineWriteBlock(line, bytes) : 0;
}

namespace posix {

[[gnu::hot]] bool StdioLineOpen() { return stdio_line_opened; }

[[gnu::hot]] bool KeyboardLineOpen() { return keyboard_line_opened; }

[[gnu::hot]] bool DriverLineOpen() { return open_lines.count != 0; }

bool DriverLineWasOpened() { return line_was_opened; }

[[gnu::hot]] std::size_t DriverDelayWatch(int* fds, std::size_t max) {
  std::size_t count = 0;
  for (; count < open_lines.count && count < max; ++count)
    fds[count] = LineDelayFd(*open_lines.at[count]);
  return count;
}

[[gnu::hot]] void DriverQuietThroughDelay(const bool* quiet,
                                          std::size_t count) {
  for (std::size_t i = 0; i < count && i < open_lines.count; ++i)
    if (quiet[i]) LineQuietThroughDelay(open_lines.at[i]);
}

bool DriverCarrierLost() {
  for (Line* line : open_lines) {
    line->probe_due = true;
    if ((posix::LineStatus(line) & kCarrier) == 0) return true;
  }
  return false;
}

[[gnu::hot]] bool DriverFlush() {
  bool sent = false;
  for (Line* line : open_lines) {
    sent = sent || (line->carrier && line->transmit.size != 0);
    LineFlush(line, kStallLimitMs);
  }
  return sent;
}

void DriverStartAnew() {
  stdio_line_opened = false;
  keyboard_line_opened = false;
  line_was_opened = false;
}

void DriverReleaseAll() {
  // Release changes the list; it is walked from a copy.
  const OpenLines lines = open_lines;
  for (Line* line : lines) Release(line);
}

}  // namespace posix
}  // namespace platform
