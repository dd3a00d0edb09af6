// SPDX-License-Identifier: MIT
#pragma once
// Host names resolved as a test wants them, for a door it starts: the door
// runs in a mount namespace of its own in which /etc/nsswitch.conf and
// /etc/resolv.conf are the test's. Making one needs root, as CI has.

#include <string>

#include "tests/support/child_process.h"

enum class Resolver {
  kHostsFileOnly,  // /etc/hosts alone: any other name is unknown at once
  kNeverAnswers,   // a name server that takes every query and answers none
};

class PrivateResolver {
 public:
  explicit PrivateResolver(Resolver kind);
  ~PrivateResolver();
  PrivateResolver(const PrivateResolver&) = delete;
  PrivateResolver& operator=(const PrivateResolver&) = delete;

  /// Empty when a door can be started with it; otherwise why not.
  const std::string& Unavailable() const { return unavailable_; }

  /// The child that options start enters it first, before what its own
  /// before_exec does.
  void Enter(ChildOptions* options) const;

  /// True once a query has come to the name server (kNeverAnswers) within
  /// timeout_ms: the door is waiting for its answer.
  bool QueryArrives(int timeout_ms) const;

 private:
  TempDir files_;
  int server_ = -1;
  std::string unavailable_;
};
