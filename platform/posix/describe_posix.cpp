// SPDX-License-Identifier: MIT
// The port map's lines described without opening them for a caller.

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/describe.h"
#include "platform/posix/driver_port_map.h"

namespace platform {
namespace {

// Turns one COM port's setting into a sentence and a flag saying whether the line can be used.
// DescribePort words the mapping by its kind; a device path is only examined with stat, while a
// TCP or Unix-socket line is tried for real: Listening finds the address and ConnectOnce connects
// to it. Those two return an empty string for success and the reason in words for failure, which
// DescribePort turns into the flag and the text. The limit below holds for one address, not for a
// whole description.
constexpr int kConnectWaitMs = 2000;

// Connects and closes at once; empty when something took the connection,
// else why not.
std::string ConnectOnce(const sockaddr* address, socklen_t size, int family) {
  // Non-blocking, so that a silent host is waited for in the poll below, under its limit, and not
  // in connect.
  const int fd =
      ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return std::strerror(errno);
  int error = 0;
  if (::connect(fd, address, size) != 0) {
    error = errno;
    if (error == EINPROGRESS) {
      pollfd done{fd, POLLOUT, 0};
      if (::poll(&done, 1, kConnectWaitMs) != 1) {
        error = ETIMEDOUT;
      } else {
        // Writable means only that the attempt is over. SO_ERROR tells how it ended and replaces
        // EINPROGRESS: 0 when connected, ECONNREFUSED when refused.
        socklen_t length = sizeof error;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
      }
    }
  }
  ::close(fd);
  return error == 0 ? std::string() : std::string(std::strerror(error));
}

std::string Listening(const posix::PortMapping& mapping) {
  if (mapping.kind == posix::LineKind::kUnix) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, mapping.path.data(), mapping.path.size());
    return ConnectOnce(reinterpret_cast<const sockaddr*>(&address),
                       sizeof address, AF_UNIX);
  }
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int status =
      ::getaddrinfo(mapping.host.c_str(), mapping.port.c_str(), &hints, &found);
  if (status != 0) return ::gai_strerror(status);
  std::string why;
  // The first address that answers settles it; if none does, the last one's reason is returned.
  // Two silent addresses take about 2 * 2000 ms.
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    why = ConnectOnce(a->ai_addr, a->ai_addrlen, a->ai_family);
    if (why.empty()) break;
  }
  ::freeaddrinfo(found);
  return why;
}

}  // namespace

Description DescribePort(int com) {
  const posix::PortMapReading reading = posix::ReadPortMap(com);
  Description said;
  if (!reading.mapping) {
    said.text = reading.quoted + std::string(posix::kNotAPortSetting);
    return said;
  }
  const posix::PortMapping& mapping = *reading.mapping;
  std::string what;
  // Only the device and connection cases take this back; the others depend on what a visit passes
  // in.
  said.usable = true;
  switch (mapping.kind) {
    case posix::LineKind::kStdio:
      what = "standard input and output, as the BBS leaves them";
      break;
    case posix::LineKind::kDoor32:
      what =
          "the descriptor DOOR32.SYS names, else a terminal on standard "
          "input";
      break;
    case posix::LineKind::kFd:
      what = "descriptor " + std::to_string(mapping.fd) +
             ", which the BBS passes open at a visit";
      break;
    case posix::LineKind::kDevice: {
      // Opening a serial device could raise its modem signals or wait for carrier; stat does
      // neither.
      struct stat st {};
      if (::stat(mapping.path.c_str(), &st) != 0) {
        what = "the device " + mapping.path + ": " + std::strerror(errno);
        said.usable = false;
      } else if (!S_ISCHR(st.st_mode)) {
        what = "the device " + mapping.path + ": not a serial device";
        said.usable = false;
      } else {
        what = "the serial device " + mapping.path;
      }
      break;
    }
    case posix::LineKind::kTcp:
    case posix::LineKind::kUnix: {
      const std::string where =
          mapping.kind == posix::LineKind::kTcp
              ? "a TCP connection to " + mapping.host + " port " + mapping.port
              : "a connection to the socket " + mapping.path;
      const std::string why = Listening(mapping);
      said.usable = why.empty();
      what = where + (why.empty() ? ": something listens there"
                                  : ": nothing listens there (" + why + ")");
      break;
    }
  }
  // Added after the verdict, so an unusable line shows its options too.
  if (mapping.telnet) what += ", carrying telnet";
  if (mapping.lock_rate != 0)
    what += ", held at " + std::to_string(mapping.lock_rate) + " bps";
  said.text = reading.quoted + ": " + what;
  return said;
}

}  // namespace platform
