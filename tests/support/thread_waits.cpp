// SPDX-License-Identifier: MIT
// poll and epoll_wait defined in the test binary itself, so that every call
// in it comes here first: counted, then passed on to the next definition
// (the sanitizer's, else the C library's). With _FORTIFY_SOURCE the C
// library's header defines poll inline, which this file's definition would
// clash with: it is compiled without.
#undef _FORTIFY_SOURCE

#include "tests/support/thread_waits.h"

#include <dlfcn.h>
#include <poll.h>
#include <sys/epoll.h>

#include <utility>

namespace {

thread_local long waits = 0;
thread_local std::function<void()> before_next_wait;

template <typename Function>
Function* Next(const char* name) {
  return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

void Begin(int timeout_ms) {
  if (timeout_ms == 0) return;
  if (before_next_wait) std::exchange(before_next_wait, nullptr)();
  ++waits;
}

}  // namespace

long ThreadWaits() { return waits; }

void BeforeNextWait(std::function<void()> hook) {
  before_next_wait = std::move(hook);
}

extern "C" int poll(pollfd* fds, nfds_t count, int timeout_ms) {
  static auto* const next = Next<int(pollfd*, nfds_t, int)>("poll");
  Begin(timeout_ms);
  return next(fds, count, timeout_ms);
}

extern "C" int epoll_wait(int epoll_fd, epoll_event* events, int max_events,
                          int timeout_ms) {
  static auto* const next =
      Next<int(int, epoll_event*, int, int)>("epoll_wait");
  Begin(timeout_ms);
  return next(epoll_fd, events, max_events, timeout_ms);
}
