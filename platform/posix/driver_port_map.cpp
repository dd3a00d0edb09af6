// SPDX-License-Identifier: MIT
// The FOSSIL driver's port map: FOSSIL_COM<n> read and taken apart.

#include "platform/posix/driver_port_map.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/posix/line_params.h"
#include "platform/settings.h"

namespace platform::posix {
namespace {

// Turns a port's setting into a PortMapping and judges whether that line may share a file with the
// door's standard descriptors. Parsing opens no line: the target before the first comma is read
// first, then the options in turn, and one bad piece refuses the whole value. The judging half
// looks at the live descriptors with fstat, getsockopt and isatty. Nothing is cached here, so an
// answer holds for the descriptors as they are at the call.
constexpr std::string_view kVariable = "FOSSIL_COM";

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// A decimal number of digits only, no sign or blanks, within [low, high].
bool ParseDecimal(std::string_view text, long low, long high, long* value) {
  if (text.empty()) return false;
  // from_chars accepts a leading minus for a long, so "-1" has to be refused before the
  // conversion.
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  const auto result =
      std::from_chars(text.data(), text.data() + text.size(), *value);
  // Too many digits give an error and leave *value unwritten, so the error is tested before the
  // range.
  return result.ec == std::errc() && *value >= low && *value <= high;
}

bool ParseOption(std::string_view option, PortMapping* mapping) {
  if (option == "telnet") {
    mapping->telnet = true;
    return true;
  }
  constexpr std::string_view kLock = "lock=";
  if (StartsWith(option, kLock)) {
    speed_t speed;
    // Being in range is not enough: 1234 is, yet SpeedForRate refuses it. The speed it finds is
    // dropped; only the rate is kept.
    return ParseDecimal(option.substr(kLock.size()), 1, 4000000,
                        &mapping->lock_rate) &&
           SpeedForRate(mapping->lock_rate, &speed);
  }
  return false;
}

bool ParseTarget(int com, std::string_view target, PortMapping* mapping) {
  if (target.empty()) {
    mapping->kind = LineKind::kDevice;
    // COM ports count from 1 and these devices from 0, so COM4 is /dev/ttyS3.
    mapping->path = "/dev/ttyS" + std::to_string(com - 1);
    return true;
  }
  if (target == "stdio") {
    mapping->kind = LineKind::kStdio;
    return true;
  }
  if (target == "door32") {
    mapping->kind = LineKind::kDoor32;
    return true;
  }
  if (StartsWith(target, "fd:")) {
    long fd;
    if (!ParseDecimal(target.substr(3), 0, 1 << 20, &fd)) return false;
    mapping->kind = LineKind::kFd;
    // The limit of 1 << 20 keeps this narrowing from losing anything.
    mapping->fd = static_cast<int>(fd);
    return true;
  }
  if (StartsWith(target, "tcp:")) {
    const std::string_view address = target.substr(4);
    // The last colon splits off the port, as an IPv6 host has colons of its own: "[::1]:23" gives
    // "[::1]" and "23".
    const std::size_t colon = address.rfind(':');
    if (colon == std::string_view::npos) return false;
    std::string_view host = address.substr(0, colon);
    long port;
    if (!ParseDecimal(address.substr(colon + 1), 1, 65535, &port)) return false;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
      host = host.substr(1, host.size() - 2);
    // Tested once the brackets are off, so "[]" is refused too.
    if (host.empty()) return false;
    mapping->kind = LineKind::kTcp;
    mapping->host = std::string(host);
    mapping->port = std::to_string(port);
    return true;
  }
  if (StartsWith(target, "unix:")) {
    const std::string_view path = target.substr(5);
    // A path as long as sun_path is refused, which leaves room for the closing NUL.
    if (path.empty() || path.size() >= sizeof(sockaddr_un{}.sun_path))
      return false;
    mapping->kind = LineKind::kUnix;
    mapping->path = std::string(path);
    return true;
  }
  // Whatever matched nothing above is a device path, even "stdiox"; whether it exists is not
  // looked at here.
  mapping->kind = LineKind::kDevice;
  mapping->path = std::string(target);
  return true;
}

}  // namespace

std::optional<PortMapping> ParsePortMapping(int com, std::string_view value) {
  PortMapping mapping;
  std::size_t comma = value.find(',');
  if (!ParseTarget(com, value.substr(0, comma), &mapping)) return std::nullopt;
  // For "unix:sock,telnet,lock=2400" this takes "telnet", then "lock=2400", and stops when no
  // comma is left. A trailing comma leaves an empty option, which ParseOption refuses.
  while (comma != std::string_view::npos) {
    value.remove_prefix(comma + 1);
    comma = value.find(',');
    if (!ParseOption(value.substr(0, comma), &mapping)) return std::nullopt;
  }
  return mapping;
}

std::string PortMapValue(int com) {
  return Setting(std::string(kVariable) + std::to_string(com));
}

PortMapReading ReadPortMap(int com) {
  PortMapReading reading;
  reading.value = PortMapValue(com);
  reading.mapping = ParsePortMapping(com, reading.value);
  const std::string name = std::string(kVariable) + std::to_string(com);
  // The dereference holds because an empty value always parses, to the default device.
  reading.quoted = reading.value.empty()
                       ? name + " unset, so COM" + std::to_string(com) +
                             " is " + ParsePortMapping(com, "")->path
                       : name + "=" + reading.value;
  return reading;
}

bool SameFile(int a, int b) {
  struct stat sa, sb;
  // Device and inode together identify a file, so duplicated descriptors match. A descriptor that
  // fstat fails on matches nothing, not even itself.
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string NotAConnectedStreamSocket(int fd) {
  const std::string name = "descriptor " + std::to_string(fd);
  int type = 0;
  socklen_t size = sizeof type;
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0)
    return name + " is not a socket";
  if (type != SOCK_STREAM) return name + " is not a stream socket";
  sockaddr_storage peer{};
  socklen_t peer_size = sizeof peer;
  // A listening socket passes the stream test above, but has no peer and is caught here.
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0)
    return name + " is a socket with nobody at its other end";
  return {};
}

bool LineMayBe(const PortMapping& mapping, int fd) {
  switch (mapping.kind) {
    case LineKind::kStdio:
      return true;
    case LineKind::kFd:
      return SameFile(mapping.fd, fd);
    case LineKind::kDoor32:
      return NotAConnectedStreamSocket(STDIN_FILENO).empty() &&
             SameFile(STDIN_FILENO, fd);
    default:
      return false;
  }
}

namespace {

// True when some port is mapped to a line that may turn out to be one of
// the door's standard descriptors: door32 while standard input is a
// terminal, or a line that LineMayBe one of fds.
bool StandardIsMapped(std::initializer_list<int> fds) {
  for (const int com : MappedPorts()) {
    const std::optional<PortMapping> mapping =
        ParsePortMapping(com, PortMapValue(com));
    if (!mapping) continue;
    // Asked apart from LineMayBe, which accepts door32 only for a connected socket on standard
    // input.
    if (mapping->kind == LineKind::kDoor32 && ::isatty(STDIN_FILENO) == 1)
      return true;
    for (const int fd : fds)
      if (LineMayBe(*mapping, fd)) return true;
  }
  return false;
}

}  // namespace

bool StdioIsMapped() {
  return StandardIsMapped({STDOUT_FILENO, STDERR_FILENO});
}

bool KeyboardIsMapped() { return StandardIsMapped({STDIN_FILENO}); }

}  // namespace platform::posix
