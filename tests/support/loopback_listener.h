// SPDX-License-Identifier: MIT
#pragma once
// The caller's end of a line the door calls out on: a listener on the
// loopback address, or on a Unix-domain socket, that the door's driver
// emulation connects to when FOSSIL_COM<n> maps a port to it; and a system
// log of the test's own, that the door's sysop log sends its lines to.

#include <functional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

class LoopbackListener {
 public:
  /// Listens on 127.0.0.1, on a port of the system's choice; throws
  /// std::runtime_error when it cannot.
  LoopbackListener();
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int port() const { return port_; }
  /// The line as FOSSIL_COM<n> maps it: "tcp:127.0.0.1:<port>".
  std::string Line() const;
  /// The accepted connection (closed on exec), or -1 when none came within
  /// timeout_ms.
  int Accept(int timeout_ms);
  /// Stops listening: a call to the port is then refused.
  void Close();

 private:
  int fd_ = -1;
  int port_ = 0;
};

/// The same on a Unix-domain socket in a directory of its own.
class UnixListener {
 public:
  /// Throws std::runtime_error when it cannot listen.
  UnixListener();
  ~UnixListener();
  UnixListener(const UnixListener&) = delete;
  UnixListener& operator=(const UnixListener&) = delete;

  /// The line as FOSSIL_COM<n> maps it: "unix:<path>".
  std::string Line() const;
  /// As LoopbackListener::Accept.
  int Accept(int timeout_ms);
  /// Stops listening and removes the socket: a call then finds nobody.
  void Close();

 private:
  TempDir directory_;
  std::string path_;
  int fd_ = -1;
};

/// A datagram socket that takes what the door sends the system log, in a
/// directory of its own. A child started with StandIn() as its before_exec
/// finds it at /dev/log.
class SystemLogListener {
 public:
  /// Throws std::runtime_error when it cannot bind.
  SystemLogListener();
  ~SystemLogListener();
  SystemLogListener(const SystemLogListener&) = delete;
  SystemLogListener& operator=(const SystemLogListener&) = delete;

  const std::string& path() const { return path_; }
  /// The datagrams that have come since the last call, one a line.
  std::string Received();
  /// Reads nothing more, as a stuck system log: its queue is filled now,
  /// so a sender finds it full.
  void StopReading();
  /// For ChildOptions::before_exec: a mount namespace of the child's own in
  /// which /dev/log is this socket and the rest of /dev is as it was. It
  /// returns false where none may be made (not root, no namespaces).
  std::function<bool()> StandIn() const;
  /// Whether StandIn works on this machine: tried in a child.
  bool CanStandIn() const;

 private:
  TempDir directory_;
  std::string path_;
  std::vector<std::string> dev_names_;  // what /dev holds, but log
  int fd_ = -1;
  int filler_ = -1;  // what filled the queue
};
