// SPDX-License-Identifier: MIT
// The pauses' waits over two epoll sets. The set a pause sleeps on holds
// its descriptors one-shot: once one fires, the kernel stops reporting it
// until a later wait names it again, so a pause that a descriptor ended
// early can sleep on without it, and a pause in which nothing happens makes
// no call but the wait itself. The set looked at after the pause holds its
// descriptors level-triggered: it is never waited on, and tells what is
// readable at the moment it is asked.

#include "platform/posix/pause_watch.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/posix/system_posix.h"

namespace platform::posix {
namespace {

// The signal pipe, the keyboard and a few lines.
constexpr std::size_t kMaxWatched = 8;

struct Registered {
  int fd = -1;
  bool armed = false;    // registered and not yet fired
  bool pollable = true;  // false: epoll refused it (a regular file)
};

struct WatchSet {
  constexpr explicit WatchSet(bool one_shot) : one_shot(one_shot) {}
  const bool one_shot;
  int epoll_fd = -1;  // -1: none could be had, plain poll(2) is used
  std::array<Registered, kMaxWatched> registered;
};

// Constant-initialized: the program's start makes their epoll sets before
// any other initialization of this file could run.
constinit WatchSet wake_set(true);
constinit WatchSet look_set(false);

[[gnu::hot]] Registered* Find(WatchSet& watch, int fd) {
  for (Registered& entry : watch.registered)
    if (entry.fd == fd) return &entry;
  return nullptr;
}

bool Named(const pollfd* fds, std::size_t count, int fd) {
  for (std::size_t i = 0; i < count; ++i)
    if (fds[i].fd == fd) return true;
  return false;
}

// Arms entry's descriptor, registering it if the kernel no longer has it
// (its file closed everywhere) or registering it anew if it already has.
bool Arm(WatchSet& watch, Registered* entry, bool registered) {
  epoll_event event{};
  event.events = watch.one_shot ? EPOLLIN | EPOLLONESHOT : EPOLLIN;
  event.data.fd = entry->fd;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int operation = registered ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
    if (::epoll_ctl(watch.epoll_fd, operation, entry->fd, &event) == 0) {
      entry->armed = true;
      return true;
    }
    if (errno != (registered ? ENOENT : EEXIST)) return false;
    registered = !registered;
  }
  return false;
}

// Registers, arms or drops what the wait is to watch. False when the set
// cannot be kept (no room, or epoll failed in a way poll(2) would not).
[[gnu::hot]] bool Prepare(WatchSet& watch, const pollfd* fds,
                          std::size_t count) {
  // What is armed but not named would end this wait: dropped.
  for (Registered& entry : watch.registered) {
    if (entry.fd < 0 || !entry.armed || Named(fds, count, entry.fd)) continue;
    ::epoll_ctl(watch.epoll_fd, EPOLL_CTL_DEL, entry.fd, nullptr);
    entry = Registered{};
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (fds[i].fd < 0) continue;
    Registered* entry = Find(watch, fds[i].fd);
    if (entry != nullptr) {
      if (entry->pollable && !entry->armed && !Arm(watch, entry, true))
        return false;
      continue;
    }
    entry = Find(watch, -1);
    if (entry == nullptr) return false;
    entry->fd = fds[i].fd;
    if (Arm(watch, entry, false)) continue;
    if (errno != EPERM) {
      *entry = Registered{};
      return false;
    }
    entry->pollable = false;
  }
  return true;
}

[[gnu::hot]] int Wait(WatchSet& watch, pollfd* fds, std::size_t count,
                      int timeout_ms) {
  if (watch.epoll_fd < 0 || !Prepare(watch, fds, count))
    return ::poll(fds, count, timeout_ms);

  int ready = 0;
  for (std::size_t i = 0; i < count; ++i) {
    fds[i].revents = 0;
    if (fds[i].fd < 0) continue;
    const Registered* entry = Find(watch, fds[i].fd);
    if (entry != nullptr && !entry->pollable) {
      fds[i].revents = POLLIN;
      ++ready;
    }
  }
  // A file ready at once ends the wait at once, with whatever else is.
  std::array<epoll_event, kMaxWatched> events;
  const int fired =
      ::epoll_wait(watch.epoll_fd, events.data(),
                   static_cast<int>(events.size()), ready > 0 ? 0 : timeout_ms);
  for (int e = 0; e < fired; ++e) {
    Registered* entry = Find(watch, events[e].data.fd);
    if (entry != nullptr && watch.one_shot) entry->armed = false;
    // EPOLLIN, or EPOLLHUP or EPOLLERR, which poll(2) reports the same way.
    const short revents = static_cast<short>(events[e].events & 0xFFFF);
    for (std::size_t i = 0; i < count; ++i) {
      if (fds[i].fd != events[e].data.fd) continue;
      if (fds[i].revents == 0) ++ready;
      fds[i].revents = revents;
    }
  }
  return fired < 0 && ready == 0 ? -1 : ready;
}

void Forget(WatchSet& watch, int fd) {
  Registered* entry = fd < 0 ? nullptr : Find(watch, fd);
  if (entry == nullptr) return;
  if (entry->pollable)
    ::epoll_ctl(watch.epoll_fd, EPOLL_CTL_DEL, entry->fd, nullptr);
  *entry = Registered{};
}

void MakeSets() {
  for (WatchSet* watch : {&wake_set, &look_set}) {
    if (watch->epoll_fd < 0)
      watch->epoll_fd = KeepAsOwnDescriptor(::epoll_create1(EPOLL_CLOEXEC));
  }
}

// A forked child shares its parent's epoll sets in the kernel but holds a
// copy of their registrations: it is given sets of its own, so that what
// one of them registers is never reported to the other.
// Each takes its parent's number, which stays one of the program's own.
void MakeSetsInChild() {
  for (WatchSet* watch : {&wake_set, &look_set}) {
    watch->registered = {};
    if (watch->epoll_fd < 0) continue;
    const int fresh = ::epoll_create1(EPOLL_CLOEXEC);
    if (fresh < 0 || ::dup3(fresh, watch->epoll_fd, O_CLOEXEC) < 0) {
      ::close(watch->epoll_fd);
      watch->epoll_fd = -1;
    }
    if (fresh >= 0) ::close(fresh);
  }
}

}  // namespace

void PauseWatchStart() {
  static bool started = false;
  if (!started) ::pthread_atfork(nullptr, nullptr, MakeSetsInChild);
  started = true;
  MakeSets();
}

[[gnu::hot]] int PauseWait(pollfd* fds, std::size_t count, int timeout_ms) {
  return Wait(wake_set, fds, count, timeout_ms);
}

[[gnu::hot]] int PauseLook(pollfd* fds, std::size_t count) {
  return Wait(look_set, fds, count, 0);
}

void PauseWatchForget(int fd) {
  Forget(wake_set, fd);
  Forget(look_set, fd);
}

}  // namespace platform::posix
