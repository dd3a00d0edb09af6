// SPDX-License-Identifier: MIT
#pragma once
// One line of the FOSSIL driver: the descriptors that reach the caller, the
// saved terminal settings, the driver's two buffers and its carrier.
//
// Carrier is the modem's DCD where the device has modem lines; otherwise it
// is "the other end is still there". End of file, POLLHUP, EIO, ECONNRESET,
// EPIPE, any other failed write and SIGHUP or SIGTERM drop it, and once
// dropped it stays dropped. The line is probed (one poll with no wait, and
// DCD) at the first status request after each pause of the program and
// every couple of milliseconds of output, and a write that fails drops it,
// so a status request per byte sent costs no system call, yet a hang-up is
// seen within a few milliseconds of output.

#include <termios.h>

#include <cstdint>
#include <deque>
#include <string>

#include "platform/posix/driver_port_map.h"
#include "platform/posix/enter_key.h"
#include "platform/posix/telnet.h"

namespace platform::posix {

/// The transmit buffer's size: written out when it fills.
constexpr std::size_t kTransmitBufferSize = 4096;

/// A line that takes no byte of output for this long has lost its caller:
/// as long as the door waits for a key before it gives up.
constexpr int kStallLimitMs = 180000;

/// At release the driver writes out what it can within this time.
constexpr int kReleaseStallLimitMs = 3000;

struct SavedTerminal {
  int fd = -1;  // -1 when nothing was changed
  termios settings{};
};

struct Line {
  bool open = false;
  PortMapping mapping;
  int in_fd = -1;
  int out_fd = -1;
  bool owned = false;     // opened by the driver, closed at release
  bool socket = false;    // send and recv, so a write never raises SIGPIPE
  bool blocking = false;  // an inherited descriptor whose flags are not ours
  bool modem = false;     // carrier from DCD
  bool serial = false;    // a serial device: function 00h sets its rate
  SavedTerminal saved_in;
  SavedTerminal saved_out;
  bool carrier = false;
  long rate = 0;  // as function 00h last asked
  std::string transmit;
  std::deque<char> receive;
  TelnetDecoder telnet;
  EnterFold enter;
  std::int64_t last_probe_us = 0;
  bool probe_due = false;        // set before each pause of the program
  unsigned status_requests = 0;  // since the line opened
};

/// True when the two descriptors are the same open file (one socket).
bool SameFile(int a, int b);

/// Opens the line that mapping describes; false when it cannot.
bool LineOpen(Line* line, const PortMapping& mapping);

/// Function 00h: notes the rate; a serial device gets the parameters.
void LineSetParameters(Line* line, std::uint8_t byte);

/// Function 01h: the byte into the transmit buffer, written out when the
/// buffer is full. False when the carrier is gone (the byte is dropped).
bool LineTransmit(Line* line, char byte);

/// Function 02h: the next received byte; false when none is waiting.
bool LineReceive(Line* line, char* byte);

/// Function 03h's answer in AX. The line is probed when it is due.
std::uint16_t LineStatus(Line* line);

/// The same answer from what the driver already knows, with no probe: for
/// function 01h, which the program calls right after a status request.
std::uint16_t LineStatusKnown(const Line& line);

/// Writes out the transmit buffer, waiting while the line takes it. Gives up
/// when the carrier drops or the line takes nothing for stall_limit_ms. The
/// program calls it before every pause, so the next status request probes.
void LineFlush(Line* line, int stall_limit_ms);

/// The descriptor a pause of the program may watch in place of the probe
/// after it, or -1 when the line is probed anyway: no carrier, or a modem,
/// whose carrier is asked of its DCD.
int LineWatchFd(const Line& line);

/// The pause watched the line to its end and nothing came: as good as a
/// probe at that moment, so the status request after it makes none.
void LineQuietThroughPause(Line* line);

/// Function 05h: flushes what it can, restores the terminal settings and
/// closes what the driver opened.
void LineRelease(Line* line);

}  // namespace platform::posix
