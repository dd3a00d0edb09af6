// SPDX-License-Identifier: MIT
#include "tests/support/private_resolver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Makes a child resolve names by a test's own files, bind-mounted over the system's in a private
// mount namespace. The constructor writes both files and, for a server that stays silent, binds
// the socket where queries pile up; Enter then hooks the mounts into the child's start. The object
// must live until the child has mounted the files.
constexpr const char* kNsswitch = "/etc/nsswitch.conf";
constexpr const char* kResolvConf = "/etc/resolv.conf";

// A name server on a loopback address of its own (the port is always 53),
// so that tests side by side each have theirs: it reads nothing, and the
// queries wait in its socket.
int SilentNameServer(std::string* address) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  static unsigned next = 0;
  for (int tries = 0; tries < 64; ++tries) {
    // The process number spreads parallel tests over 62500 addresses: process 1000 with next at 0
    // gives 64000 % 62500 = 1500, hence 127.53.7.1.
    const unsigned n =
        (static_cast<unsigned>(::getpid()) * 64 + next++) % (250u * 250u);
    *address = "127.53." + std::to_string(1 + n / 250) + "." +
               std::to_string(1 + n % 250);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(53);
    ::inet_pton(AF_INET, address->c_str(), &where.sin_addr);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) ==
        0)
      return fd;
    // Another address helps only when this one is taken.
    if (errno != EADDRINUSE) break;
  }
  ::close(fd);
  return -1;
}

}  // namespace

PrivateResolver::PrivateResolver(Resolver kind) {
  if (::geteuid() != 0) {
    unavailable_ = "a mount namespace needs root";
    return;
  }
  // A bind mount needs an existing file as its target.
  for (const char* file : {kNsswitch, kResolvConf})
    if (::access(file, F_OK) != 0)
      unavailable_ = std::string("no ") + file + " to stand over";
  if (!unavailable_.empty()) return;
  files_.Write("nsswitch.conf", kind == Resolver::kHostsFileOnly
                                    ? "hosts: files\n"
                                    : "hosts: dns\n");
  std::string address = "127.0.0.1";
  if (kind == Resolver::kNeverAnswers) {
    server_ = SilentNameServer(&address);
    if (server_ < 0) {
      unavailable_ = std::string("no name server: ") + std::strerror(errno);
      return;
    }
  }
  // Waits as long as the resolver allows, asking again as often.
  files_.Write("resolv.conf",
               "nameserver " + address + "\noptions timeout:30 attempts:5\n");
}

PrivateResolver::~PrivateResolver() {
  if (server_ >= 0) ::close(server_);
}

void PrivateResolver::Enter(ChildOptions* options) const {
  const std::string nsswitch = files_.File("nsswitch.conf");
  const std::string resolv_conf = files_.File("resolv.conf");
  // The capture takes the earlier before_exec before this assignment replaces it.
  options->before_exec = [nsswitch, resolv_conf, then = options->before_exec] {
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount(nsswitch.c_str(), kNsswitch, nullptr, MS_BIND, nullptr) ==
               0 &&
           ::mount(resolv_conf.c_str(), kResolvConf, nullptr, MS_BIND,
                   nullptr) == 0 &&
           (!then || then());
  };
}

bool PrivateResolver::QueryArrives(int timeout_ms) const {
  // The poll leaves the query unread, so later calls see it as well.
  pollfd p{server_, POLLIN, 0};
  return server_ >= 0 && ::poll(&p, 1, timeout_ms) == 1;
}
