// SPDX-License-Identifier: MIT
#include "tests/support/loopback_listener.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

int AcceptWithin(int fd, int timeout_ms) {
  if (fd < 0) return -1;
  pollfd ready{fd, POLLIN, 0};
  if (::poll(&ready, 1, timeout_ms) <= 0) return -1;
  return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
}

}  // namespace

LoopbackListener::LoopbackListener() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd_ < 0 ||
      ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(fd_, 64) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    const int error = errno;
    Close();
    throw std::runtime_error(std::string("listen on 127.0.0.1: ") +
                             std::strerror(error));
  }
  port_ = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener() { Close(); }

std::string LoopbackListener::Line() const {
  return "tcp:127.0.0.1:" + std::to_string(port_);
}

int LoopbackListener::Accept(int timeout_ms) {
  return AcceptWithin(fd_, timeout_ms);
}

void LoopbackListener::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

UnixListener::UnixListener() : path_(directory_.File("line")) {
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (fd_ < 0 || path_.size() >= sizeof address.sun_path) {
    Close();
    throw std::runtime_error("no Unix socket at " + path_);
  }
  path_.copy(address.sun_path, path_.size());
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd_, 64) != 0) {
    const int error = errno;
    Close();
    throw std::runtime_error("listen on " + path_ + ": " +
                             std::strerror(error));
  }
}

UnixListener::~UnixListener() { Close(); }

std::string UnixListener::Line() const { return "unix:" + path_; }

int UnixListener::Accept(int timeout_ms) {
  return AcceptWithin(fd_, timeout_ms);
}

void UnixListener::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ::unlink(path_.c_str());
}
