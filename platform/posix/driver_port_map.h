// SPDX-License-Identifier: MIT
#pragma once
// The FOSSIL driver's port map. As a FOSSIL driver has its own settings,
// ours has the environment variable FOSSIL_COM<n>, which says what COM port
// n is:
//
//   unset or empty   the serial device /dev/ttyS<n-1>
//   a path           that serial device or pseudo-terminal
//   stdio            standard input and output, as the BBS left them
//   fd:N             descriptor N, inherited open and connected
//   door32           the descriptor that DOOR32.SYS names, when it is a
//                    connected stream socket; else standard input and
//                    output, when standard input is a terminal
//   tcp:HOST:PORT    a TCP connection that function 04h opens
//   unix:PATH        a Unix-domain stream socket that function 04h connects to
//
// followed by options, each after a comma: "telnet" (the line carries raw
// telnet) and "lock=RATE" (a serial line stays at RATE whatever function 00h
// asks for).

#include <optional>
#include <string>
#include <string_view>

namespace platform::posix {

enum class LineKind { kDevice, kStdio, kFd, kTcp, kUnix, kDoor32 };

struct PortMapping {
  LineKind kind = LineKind::kDevice;
  std::string path;  // kDevice: the device; kUnix: the socket
  int fd = -1;       // kFd
  std::string host;  // kTcp, without the brackets of an IPv6 address
  std::string port;  // kTcp, decimal
  bool telnet = false;
  long lock_rate = 0;  // 0 when the rate follows function 00h
};

/// The line that a port-map value describes for COM port com (counted from
/// 1); nullopt when the value is malformed. An empty value is the default
/// serial device.
std::optional<PortMapping> ParsePortMapping(int com, std::string_view value);

/// The value of FOSSIL_COM<com>; empty when unset.
std::string PortMapValue(int com);

/// FOSSIL_COM<com> read and taken apart: its value, the setting as the
/// sysop log quotes it, and the line (nullopt when the value is malformed).
struct PortMapReading {
  std::string value;
  std::string quoted;
  std::optional<PortMapping> mapping;
};
PortMapReading ReadPortMap(int com);

/// What the sysop log says of a malformed value, after the quoted setting.
inline constexpr std::string_view kNotAPortSetting =
    ": not a port setting (stdio, door32, fd:N, tcp:HOST:PORT, unix:PATH or "
    "a device path, then ,telnet or ,lock=RATE)";

/// True when the two descriptors are the same open file (one socket).
bool SameFile(int a, int b);

/// Empty when fd is a connected stream socket; otherwise what it is
/// instead, in words ("descriptor 5 is not a socket").
std::string NotAConnectedStreamSocket(int fd);

/// True when the line of mapping is, or may turn out to be, the open file
/// at fd, one of the door's standard descriptors: stdio is all three, fd:N
/// is N's file, and door32 is a connected stream socket on standard input
/// (inetd's way, the drop file naming handle 0), with whatever else is that
/// socket. The drop file is read only after the start-up lines, so door32
/// is judged from what the descriptors are.
bool LineMayBe(const PortMapping& mapping, int fd);

/// True when some FOSSIL_COM<n> maps a port to standard input and output,
/// to door32 while standard input is a terminal (the line may turn out to
/// be that terminal), or to a line that may be standard output or error
/// (LineMayBe: a socket on 0, 1 and 2): the screen the program sees is
/// then the caller's, so nothing written straight to the screen before the
/// banner may go there.
bool StdioIsMapped();

/// The same for standard input: stdio, door32 on a terminal, or a line
/// that may be standard input. The keyboard is then the caller's line, and
/// is not read.
bool KeyboardIsMapped();

}  // namespace platform::posix
