// SPDX-License-Identifier: MIT
// The delays and their epoll set. The set's descriptors are level-triggered,
// so a wait that times out has seen none of them readable at any moment of
// it. When one of them ends a delay early, the rest is slept on the signals
// alone: the delay stays whole (the key polls of a prompt count on their
// 10 ms), and a byte left unread cannot turn it into a spin.

#include "platform/posix/delay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>

#include "platform/console.h"
#include "platform/posix/driver.h"
#include "platform/posix/keyboard.h"
#include "platform/posix/local_output.h"
#include "platform/posix/signals.h"
#include "platform/posix/system_posix.h"
#include "platform/sysop_log.h"
#include "platform/system.h"

namespace platform {
namespace posix {
namespace {

// The signal pipe, the keyboard and a few lines.
constexpr std::size_t kMaxWatched = 8;

struct Registered {
  int fd = -1;
  bool pollable = true;  // false: epoll refused it (a regular file)
};

struct Watch {
  int epoll_fd = -1;  // -1: none could be had, poll(2) is used
  std::array<Registered, kMaxWatched> registered;
  // What the last sleep named, in its order, and which of them epoll
  // watches: an idle door names the same ones a hundred times a second,
  // and then the set needs no look.
  std::array<int, kMaxWatched> named{};
  std::array<bool, kMaxWatched> named_pollable{};
  std::size_t named_count = 0;
  bool named_valid = false;
};

// One set for each WatchSet. Constant-initialized: the program's start
// makes them before any other initialization of this file could run.
constinit std::array<Watch, 2> watches;

Watch& TheWatch(WatchSet set) {
  return watches[set == WatchSet::kWithLines ? 0 : 1];
}

[[gnu::hot]] Registered* Find(Watch& watch, int fd) {
  for (Registered& entry : watch.registered)
    if (entry.fd == fd) return &entry;
  return nullptr;
}

[[gnu::hot]] bool Named(const int* fds, std::size_t count, int fd) {
  return std::find(fds, fds + count, fd) != fds + count;
}

// Brings the set to what fds name: what it holds and they do not is dropped
// (it would end the wait), what they name and it lacks is added. False when
// the set cannot be kept (no room, or epoll failed where poll(2) would not).
[[gnu::hot]] bool Prepare(Watch& watch, const int* fds, std::size_t count) {
  for (Registered& entry : watch.registered) {
    if (entry.fd < 0 || Named(fds, count, entry.fd)) continue;
    if (entry.pollable)
      ::epoll_ctl(watch.epoll_fd, EPOLL_CTL_DEL, entry.fd, nullptr);
    entry = Registered{};
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (fds[i] < 0 || Find(watch, fds[i]) != nullptr) continue;
    Registered* entry = Find(watch, -1);
    if (entry == nullptr) return false;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fds[i];
    const bool added =
        ::epoll_ctl(watch.epoll_fd, EPOLL_CTL_ADD, fds[i], &event) == 0 ||
        errno == EEXIST;
    if (!added && errno != EPERM) return false;
    *entry = Registered{fds[i], added};
  }
  return true;
}

// The same over poll(2), where the set could not be had.
bool PollSleep(const int* fds, std::size_t count, int timeout_ms, bool* quiet) {
  std::array<pollfd, kMaxWatched> polled;
  count = std::min(count, polled.size());
  for (std::size_t i = 0; i < count; ++i) polled[i] = {fds[i], POLLIN, 0};
  if (::poll(polled.data(), count, timeout_ms) != 0) return false;
  for (std::size_t i = 0; i < count; ++i) quiet[i] = fds[i] >= 0;
  return true;
}

void MakeSet(Watch& watch) {
  if (watch.epoll_fd < 0)
    watch.epoll_fd = KeepAsOwnDescriptor(::epoll_create1(EPOLL_CLOEXEC));
}

}  // namespace

void DelayWatchStart() {
  for (Watch& watch : watches) MakeSet(watch);
}

void DelayWatchStartAnew() {
  for (Watch& watch : watches) {
    watch.registered = {};
    watch.named_valid = false;
    if (watch.epoll_fd < 0) continue;
    // Under the old number, which stays one of the program's own.
    const int fresh = ::epoll_create1(EPOLL_CLOEXEC);
    if (fresh < 0 || ::dup3(fresh, watch.epoll_fd, O_CLOEXEC) < 0) {
      ::close(watch.epoll_fd);
      watch.epoll_fd = -1;
    }
    if (fresh >= 0) ::close(fresh);
  }
}

[[gnu::hot]] bool DelayWatchSleep(WatchSet set, const int* fds,
                                  std::size_t count, int timeout_ms,
                                  bool* quiet) {
  std::fill(quiet, quiet + count, false);
  Watch& watch = TheWatch(set);
  const bool same = watch.named_valid && count == watch.named_count &&
                    std::equal(fds, fds + count, watch.named.begin());
  if (!same) {
    watch.named_valid = false;
    if (watch.epoll_fd < 0 || count > kMaxWatched ||
        !Prepare(watch, fds, count))
      return PollSleep(fds, count, timeout_ms, quiet);
    for (std::size_t i = 0; i < count; ++i) {
      watch.named[i] = fds[i];
      watch.named_pollable[i] = fds[i] >= 0 && Find(watch, fds[i])->pollable;
    }
    watch.named_count = count;
    watch.named_valid = true;
  }
  std::array<epoll_event, kMaxWatched> events;
  if (::epoll_wait(watch.epoll_fd, events.data(),
                   static_cast<int>(events.size()), timeout_ms) != 0)
    return false;
  std::copy_n(watch.named_pollable.begin(), count, quiet);
  return true;
}

void DelayWatchForget(int fd) {
  for (Watch& watch : watches) {
    watch.named_valid = false;
    Registered* entry = fd < 0 ? nullptr : Find(watch, fd);
    if (entry == nullptr) continue;
    if (entry->pollable && watch.epoll_fd >= 0)
      ::epoll_ctl(watch.epoll_fd, EPOLL_CTL_DEL, entry->fd, nullptr);
    *entry = Registered{};
  }
}

}  // namespace posix

namespace {

// A signal ends the program in local mode; with a line open, a hang-up is
// the driver's to report.
void EndIfHungUp() {
  if (posix::DriverLineOpen() || !posix::HangUpSignalled()) return;
  SysopLogCause("the local terminal hung up");
  ProgramExit(kExitError);
}

// A delay longer than this (the farewell's, the fatal error's) looks at a
// line whose hang-up no descriptor tells at least this often.
constexpr int kLongDelayLookMs = 250;

// The lines a delay watches beside the signals and the keyboard.
constexpr std::size_t kLinesWatched = 4;

// A long delay is nothing the caller waits for: it ends early when the
// door is told to end or the caller has gone, and the door goes on to its
// end at once. It sleeps on the signals and the lines, which a hang-up
// makes readable, so that a quiet one is one wait; a line that it cannot
// watch so (a modem, whose carrier is its DCD) is looked at every
// kLongDelayLookMs, and so is every line once one has woken it without
// hanging up (a caller typing on, whose bytes may stay unread once the
// receive buffer is full). No key poll comes in one, so nothing is owed to
// the watch.
[[gnu::noinline]] void LongDelay(int milliseconds) {
  const std::int64_t end_us = posix::MonotonicUs() + milliseconds * 1000LL;
  bool watch_lines = true;
  for (;;) {
    const bool told_to_end = posix::HangUpSignalled() ||
                             posix::InterruptSignalled() ||
                             posix::DriverCarrierLost();
    // After the look, so that a hang-up it saw always ends local mode here,
    // even one that came between the two.
    EndIfHungUp();
    if (told_to_end) return;
    const std::int64_t left_us = end_us - posix::MonotonicUs();
    if (left_us <= 0) return;
    int timeout_ms = static_cast<int>((left_us + 999) / 1000);
    // The signals first, then the lines, with one place more than the lines
    // watched: a line in it means there may be more than can be watched.
    int fds[1 + kLinesWatched + 1] = {posix::SignalWakeFd()};
    const std::size_t lines =
        watch_lines ? posix::DriverDelayWatch(fds + 1, kLinesWatched + 1) : 0;
    const bool all_watched =
        watch_lines && lines <= kLinesWatched &&
        std::find(fds + 1, fds + 1 + lines, -1) == fds + 1 + lines;
    if (!all_watched) timeout_ms = std::min(timeout_ms, kLongDelayLookMs);
    bool quiet[1 + kLinesWatched];
    // What woke it and was no signal's wake-up (whose signal the look above
    // sees) was a line.
    if (!posix::PollSleep(fds, 1 + (all_watched ? lines : 0), timeout_ms,
                          quiet) &&
        !posix::DrainSignalWake())
      watch_lines = false;
  }
}

}  // namespace

[[gnu::hot]] void Delay(int milliseconds) {
  posix::LocalOutputFlush();
  const bool sent = posix::DriverFlush();
  if (milliseconds > kLongDelayLookMs) {
    LongDelay(milliseconds);
    return;
  }
  EndIfHungUp();
  constexpr std::size_t kFirstLine = 2;
  int fds[kFirstLine + kLinesWatched] = {posix::SignalWakeFd(),
                                         posix::KeyboardDelayFd()};
  bool quiet[kFirstLine + kLinesWatched];
  const std::int64_t end_us = posix::MonotonicUs() + milliseconds * 1000LL;
  // Right after output the caller's answer often comes within the delay (a
  // caller who typed ahead, a script), and would wake the door only for it
  // to sleep out the rest: that delay leaves the lines out, and the status
  // request after it looks at them, as it would after any wake. Later
  // delays watch them, so an idle door's is one quiet wait.
  const std::size_t count =
      kFirstLine +
      (sent ? 0 : posix::DriverDelayWatch(fds + kFirstLine, kLinesWatched));
  const bool whole = posix::DelayWatchSleep(
      sent ? posix::WatchSet::kWithoutLines : posix::WatchSet::kWithLines, fds,
      count, milliseconds, quiet);
  if (!whole) {
    for (;;) {
      EndIfHungUp();
      const std::int64_t left_us = end_us - posix::MonotonicUs();
      if (left_us <= 0) break;
      posix::WaitForOrSignal(-1, 0, static_cast<int>((left_us + 999) / 1000));
    }
  }
  posix::KeyboardQuietThroughDelay(quiet[1]);
  posix::DriverQuietThroughDelay(quiet + kFirstLine, count - kFirstLine);
}

}  // namespace platform
