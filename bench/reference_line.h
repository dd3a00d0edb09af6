// SPDX-License-Identifier: MIT
#pragma once
// The line of the bench's reference programs: standard output, or a TCP
// connection made the way the door's driver makes it (no delay on small
// writes), so the reference pays what the door pays for its line.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

/// "stdout" or "tcp:HOST:PORT" (HOST numeric); the descriptor, or -1.
inline int OpenReferenceLine(const std::string& line) {
  if (line == "stdout") return STDOUT_FILENO;
  if (line.rfind("tcp:", 0) != 0) return -1;
  const std::size_t colon = line.rfind(':');
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(
      std::strtol(line.c_str() + colon + 1, nullptr, 10)));
  if (::inet_pton(AF_INET, line.substr(4, colon - 4).c_str(),
                  &address.sin_addr) != 1)
    return -1;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return -1;
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

/// Writes all of size bytes; false when the line fails.
inline bool WriteAllTo(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

/// The whole file into memory, one allocation of its size and one read
/// after another; false when it cannot be read.
inline bool ReadWholeFile(const char* path, std::string* bytes) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  struct stat status;
  if (fd < 0 || ::fstat(fd, &status) != 0) return false;
  bytes->resize(static_cast<std::size_t>(status.st_size));
  std::size_t done = 0;
  while (done < bytes->size()) {
    const ssize_t got = ::read(fd, bytes->data() + done, bytes->size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  ::close(fd);
  return done == bytes->size();
}
