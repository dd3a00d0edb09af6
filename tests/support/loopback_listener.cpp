// SPDX-License-Identifier: MIT
#include "tests/support/loopback_listener.h"

#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

// Gives tests something local to connect or log to: a TCP listener on the loopback address, a Unix
// stream listener and a datagram socket that can take the place of /dev/log. The two stream
// listeners share one accept with a timeout, and their Line texts say where to connect. The log
// listener only queues datagrams until Received drains them. Its StandIn builds a function for
// ChildOptions::before_exec that gives one child a /dev of its own, and CanStandIn tries this out
// in a forked child.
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
  // The port is still 0 at bind, so the kernel picks a free one; getsockname then writes the real
  // number into address for port_.
  if (fd_ < 0 ||
      ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(fd_, 64) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    // Saved first, because the close in Close may change errno.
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
  // A path as long as sun_path would leave no room for the ending zero, which copy does not write;
  // it comes from the zeroed address.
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

SystemLogListener::SystemLogListener() : path_(directory_.File("log")) {
  fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (fd_ < 0 || path_.size() >= sizeof address.sun_path)
    throw std::runtime_error("no datagram socket at " + path_);
  path_.copy(address.sun_path, path_.size());
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    ::close(fd_);
    throw std::runtime_error("bind " + path_ + ": " + std::strerror(error));
  }
  if (DIR* dev = ::opendir("/dev")) {
    while (const dirent* entry = ::readdir(dev)) {
      const std::string name = entry->d_name;
      // "log" is left out because StandIn links that name to this listener's socket.
      if (name != "." && name != ".." && name != "log")
        dev_names_.push_back(name);
    }
    ::closedir(dev);
  }
}

SystemLogListener::~SystemLogListener() {
  ::close(fd_);
  if (filler_ >= 0) ::close(filler_);
}

std::string SystemLogListener::Received() {
  std::string all;
  char datagram[4096];
  ssize_t got;
  // Each recv takes one datagram, which becomes one line. MSG_DONTWAIT makes recv fail on an empty
  // queue, so this returns what has arrived and does not wait for more.
  while ((got = ::recv(fd_, datagram, sizeof datagram, MSG_DONTWAIT)) > 0)
    all += std::string(datagram, static_cast<std::size_t>(got)) + "\n";
  return all;
}

void SystemLogListener::StopReading() {
  // The sending socket is kept, so a later call fills the queue again through the same one.
  if (filler_ < 0) {
    filler_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path_.copy(address.sun_path, path_.size());
    if (::connect(filler_, reinterpret_cast<sockaddr*>(&address),
                  sizeof address) != 0)
      throw std::runtime_error("connect " + path_ + ": " +
                               std::strerror(errno));
  }
  // The queue holds a few datagrams (net.unix.max_dgram_qlen) or as many
  // bytes as its buffer: either way it is full when a send cannot wait.
  for (int sent = 0; sent < 1000000; ++sent)
    if (::send(filler_, "<14>x", 5, MSG_DONTWAIT) < 0) return;
  throw std::runtime_error("the system log's queue never filled");
}

std::function<bool()> SystemLogListener::StandIn() const {
  // Everything the child needs is made here: after a fork it only calls.
  const std::string old_dev = directory_.File("dev");
  ::mkdir(old_dev.c_str(), 0755);
  // For "null" the pair is old_dev + "/null" and "/dev/null": the new name points to the old
  // device through the bind mount.
  std::vector<std::pair<std::string, std::string>> links;  // target, link
  for (const std::string& name : dev_names_)
    links.emplace_back(old_dev + "/" + name, "/dev/" + name);
  links.emplace_back(path_, "/dev/log");
  // The order matters. The mount namespace is split off and made private first, so that no mount
  // spreads to the machine, and /dev is bound to old_dev before the tmpfs covers it. Where the
  // process may not mount, this returns false and the child ends with 125.
  return [old_dev, links] {
    // /dev itself, which may have no log to mount over, becomes a fresh
    // one whose names lead to the machine's.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("/dev", old_dev.c_str(), nullptr, MS_BIND | MS_REC, nullptr) !=
            0 ||
        ::mount("tmpfs", "/dev", "tmpfs", MS_NOSUID, "mode=0755") != 0)
      return false;
    for (const auto& [target, link] : links)
      if (::symlink(target.c_str(), link.c_str()) != 0) return false;
    return true;
  };
}

bool SystemLogListener::CanStandIn() const {
  ChildOptions options;
  options.terminal = false;
  options.before_exec = StandIn();
  // The mounts happen only in the child's namespace, so the test's own /dev stays as it was. stat
  // follows the link, so this checks the socket itself, and /dev/null shows that the links to the
  // old devices work.
  Child child = Child::Fork(
      [] {
        struct stat st {};
        return ::stat("/dev/log", &st) == 0 && S_ISSOCK(st.st_mode) &&
                       ::access("/dev/null", W_OK) == 0
                   ? 0
                   : 1;
      },
      options);
  return child.Wait(5000) == 0;
}
