// SPDX-License-Identifier: MIT
#pragma once
// One line of the FOSSIL driver: the descriptors that reach the caller, the
// saved terminal settings, the driver's two buffers and its carrier.
//
// Carrier is the modem's DCD where the device has modem lines; otherwise it
// is "the other end is still there". End of file, POLLHUP, EIO, ECONNRESET,
// EPIPE, any other failed write and SIGHUP or SIGTERM drop it, and once
// dropped it stays dropped. The line is probed (one poll with no wait, and
// DCD) at the first status request after each delay of the program and
// every couple of milliseconds of output, and a write that fails drops it,
// so a status request per byte sent costs no system call, yet a hang-up is
// seen within a few milliseconds of output.

#include <termios.h>

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/fossil.h"
#include "platform/posix/driver_port_map.h"
#include "platform/posix/enter_key.h"
#include "platform/posix/signals.h"
#include "platform/posix/telnet.h"

namespace platform::posix {

/// The transmit buffer's size: written out when it fills.
constexpr std::size_t kTransmitBufferSize = 4096;

/// The line is probed for a hang-up at least this often while the door
/// sends; the clock is read for it at every kClockEvery-th status request.
/// The bytes between two such requests are stored in well under a
/// microsecond, which is all they stretch the interval by; a write that
/// has to wait for the line is followed by a probe anyway.
constexpr std::int64_t kProbeIntervalUs = 2000;
constexpr unsigned kClockEvery = 64;

/// A line that takes no byte of output for this long has lost its caller:
/// as long as the door waits for a key before it gives up.
constexpr int kStallLimitMs = 180000;

/// At release the driver writes out what it can within this time.
constexpr int kReleaseStallLimitMs = 3000;

/// A terminal's settings before the line made it raw, put back at release.
struct TerminalBeforeRaw {
  int fd = -1;  // -1 when nothing was changed
  termios settings{};
};

/// What the door sent and the line has not yet taken. A plain array: a
/// byte goes into it for every character the door sends.
struct TransmitBuffer {
  std::size_t size = 0;
  // Written out once it holds kTransmitBufferSize; one byte more, as telnet
  // doubles a 255.
  char bytes[kTransmitBufferSize + 1];
};

struct Line {
  // First what every status request and byte sent reads, together.
  bool open = false;
  bool carrier = false;
  bool probe_due = false;        // set before each delay of the program
  bool modem = false;            // carrier from DCD
  unsigned status_requests = 0;  // since the line opened
  int in_fd = -1;
  int out_fd = -1;
  std::int64_t last_probe_us = 0;
  std::deque<char> receive;
  PortMapping mapping;
  bool owned = false;     // opened by the driver, closed at release
  bool socket = false;    // send and recv, so a write never raises SIGPIPE
  bool blocking = false;  // an inherited descriptor whose flags are not ours
  bool serial = false;    // a serial device: function 00h sets its rate
  TerminalBeforeRaw saved_in;
  TerminalBeforeRaw saved_out;
  long rate = 0;  // as function 00h last asked
  TelnetDecoder telnet;
  EnterFold enter;
  TransmitBuffer transmit;  // last: its size first, then 4 KiB of bytes
};

/// Empty when fd is open and one the BBS passed (fd:N, a drop file's
/// handle); otherwise why not, in words ("descriptor 3 is not open").
std::string NotPassedDescriptor(int fd);

/// Opens the line that mapping describes; false when it cannot. A device
/// path must be a terminal: anything else is refused, never opened as a
/// line, with *cause saying what it is; a host name that cannot be resolved
/// has the resolver's own words there. Otherwise *cause is left empty and
/// errno says why the open failed. A hang-up or Ctrl-Break signalled while
/// the line is being opened (a connect, a resolver that does not answer)
/// gives up the open.
bool LineOpen(Line* line, const PortMapping& mapping, std::string* cause);

/// For a port mapped to door32: the line it stands for, put in mapping's
/// place with its options kept. That is descriptor handle (the drop file's;
/// -1 for none) when it really is a connected stream socket the BBS
/// passed, else standard input and output when standard input is a
/// terminal. False when it is neither. *account says in words what was
/// taken, or why nothing was.
bool ChooseDoor32Line(PortMapping* mapping, int handle, std::string* account);

/// Function 00h: notes the rate; a serial device gets the parameters.
void LineSetParameters(Line* line, std::uint8_t byte);

/// Function 02h: the next received byte; false when none is waiting.
bool LineReceive(Line* line, char* byte);

/// Writes out the transmit buffer, waiting while the line takes it. Gives up
/// when the carrier drops or the line takes nothing for stall_limit_ms. The
/// program calls it before every delay, so the next status request probes.
void LineFlush(Line* line, int stall_limit_ms);

// Function 01h and 03h come once each for every byte the door sends: their
// usual path is inline, and makes no call.

/// Function 03h's answer in AX from what the driver already knows, with no
/// probe: for function 01h, which the program calls right after a status
/// request.
inline std::uint16_t LineStatusKnown(const Line& line) {
  std::uint16_t ax = kAlwaysSet;
  if (line.carrier) ax |= kCarrier;
  if (!line.receive.empty()) ax |= kDataWaiting;
  if (line.transmit.size < kTransmitBufferSize) ax |= kRoom;
  if (line.transmit.size == 0) ax |= kEmpty;
  return ax;
}

/// Function 03h when a probe is due or may be: see LineStatus.
std::uint16_t LineStatusProbed(Line* line);

/// Function 03h's answer in AX. The line is probed at the first request
/// after a delay and, while the door sends, at every kClockEvery-th
/// request once kProbeIntervalUs have passed since the last probe; a
/// hang-up signalled drops the carrier at once.
inline std::uint16_t LineStatus(Line* line) {
  if (line->probe_due || ++line->status_requests % kClockEvery == 0 ||
      (line->carrier && HangUpSignalled()))
    return LineStatusProbed(line);
  return LineStatusKnown(*line);
}

/// Function 01h when the byte is not simply stored: see LineTransmit.
bool LineTransmitOther(Line* line, char byte);

/// Function 01h: the byte into the transmit buffer, written out when the
/// buffer is full. False when the carrier is gone (the byte is dropped).
inline bool LineTransmit(Line* line, char byte) {
  TransmitBuffer& buffer = line->transmit;
  // The usual byte: stored, and the buffer still short of full.
  if (line->carrier && !line->mapping.telnet &&
      buffer.size + 1 < kTransmitBufferSize) {
    buffer.bytes[buffer.size++] = byte;
    return true;
  }
  return LineTransmitOther(line, byte);
}

/// Function 19h: each byte as a status request (LineStatus) and then
/// LineTransmit would take it, up to the first byte whose status shows no
/// carrier; returns how many bytes were taken. The bytes between two
/// requests that may probe (the kClockEvery-th ones) go into the buffer
/// in one copy, as do all but the one that fills it.
std::size_t LineWriteBlock(Line* line, std::string_view bytes);

/// The descriptor a delay of the program watches in place of the probe
/// after it, or -1 when the line is probed anyway: no carrier, or a modem,
/// whose carrier is asked of its DCD.
int LineDelayFd(const Line& line);

/// The line had nothing to read and had not hung up through the delay: as
/// good as a probe at its end, so the status request after it makes none.
void LineQuietThroughDelay(Line* line);

/// Function 05h: flushes what it can, restores the terminal settings and
/// closes what the driver opened.
void LineRelease(Line* line);

}  // namespace platform::posix
