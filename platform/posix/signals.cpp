// SPDX-License-Identifier: MIT
// Signals on Linux. None of them may end the door by its default action:
// Ctrl-C and a hang-up become flags that the console and the FOSSIL driver
// act on along their own paths, and a fatal signal puts the terminals back
// the way they were before the process dies of it.

#include "platform/posix/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/system_posix.h"

namespace platform::posix {

volatile sig_atomic_t hang_up_signalled = 0;

namespace {

volatile sig_atomic_t interrupted = 0;
int wake_pipe[2] = {-1, -1};

// Terminal settings to put back if a fatal signal arrives. A slot is filled
// before it is marked in use, so the handler never sees half a slot.
struct FatalSignalRestore {
  volatile sig_atomic_t order = 0;  // 0: free; higher: saved later
  int fd = -1;
  termios settings{};
};
FatalSignalRestore fatal_signal_restores[8];
sig_atomic_t last_order = 0;

void Wake() {
  const int saved_errno = errno;
  if (wake_pipe[1] >= 0) {
    const char byte = 0;
    [[maybe_unused]] const ssize_t put = ::write(wake_pipe[1], &byte, 1);
  }
  errno = saved_errno;
}

void OnInterrupt(int) {
  interrupted = 1;
  Wake();
}

void OnHangUp(int) {
  hang_up_signalled = 1;
  Wake();
}

void RestoreTerminals() {
  // The latest settings first: they were saved over the earlier ones, so the
  // earliest, the terminal as the program found it, is put back last.
  sig_atomic_t below = last_order + 1;
  for (;;) {
    FatalSignalRestore* latest = nullptr;
    for (FatalSignalRestore& slot : fatal_signal_restores) {
      if (slot.order != 0 && slot.order < below &&
          (latest == nullptr || slot.order > latest->order))
        latest = &slot;
    }
    if (latest == nullptr) return;
    ::tcsetattr(latest->fd, TCSANOW, &latest->settings);
    below = latest->order;
  }
}

void OnFatal(int signal_number) {
  RestoreTerminals();
  // The handler was reset to the default on entry; dying of the same signal
  // keeps the exit status (and a core dump) what it would have been.
  ::raise(signal_number);
}

void Handle(int signal_number, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;  // no SA_RESTART: a blocked poll must wake up
  sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
}

// The fatal signals' handlers only put terminals back, then die by the
// signal's default action: they are installed with the first terminal
// saved, and until then the default action alone does the same.
void HandleFatalSignals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // clang-format off
  constexpr int kFatal[] = {SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE,
                            SIGSEGV, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU,
                            SIGSYS};
  // clang-format on
  for (const int signal_number : kFatal)
    Handle(signal_number, OnFatal, SA_RESETHAND | SA_NODEFER);
}

}  // namespace

void InstallSignalHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  if (::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    wake_pipe[0] = wake_pipe[1] = -1;
  }
  // Out of the way of the descriptors a BBS passes down: FOSSIL_COM1=fd:3
  // with nothing passed must find nothing, not this pipe.
  for (int& end : wake_pipe) end = KeepAsOwnDescriptor(end);
  Handle(SIGINT, OnInterrupt, 0);
  Handle(SIGHUP, OnHangUp, 0);
  Handle(SIGTERM, OnHangUp, 0);
  Handle(SIGPIPE, SIG_IGN, 0);
  // A write past the file size limit then fails with EFBIG, a disk write
  // error like a full disk, instead of killing the door.
  Handle(SIGXFSZ, SIG_IGN, 0);
  // A door in the background of its terminal (under a BBS started as a
  // background job) never stops on it: blocked, SIGTTOU lets a write or a
  // putting back of its settings through. The keyboard neither reads nor
  // changes a terminal the door is in the background of.
  sigset_t stop_on_terminal;
  sigemptyset(&stop_on_terminal);
  sigaddset(&stop_on_terminal, SIGTTOU);
  ::sigprocmask(SIG_BLOCK, &stop_on_terminal, nullptr);
}

bool TakeInterrupt() {
  if (interrupted == 0) return false;
  interrupted = 0;
  return true;
}

bool InterruptSignalled() { return interrupted != 0; }

int SignalWakeFd() { return wake_pipe[0]; }

bool DrainSignalWake() {
  char bytes[64];
  bool drained = false;
  while (wake_pipe[0] >= 0 && ::read(wake_pipe[0], bytes, sizeof bytes) > 0)
    drained = true;
  return drained;
}

short WaitForOrSignal(int fd, short events, int timeout_ms) {
  pollfd fds[2] = {{fd, events, 0}, {wake_pipe[0], POLLIN, 0}};
  const int ready = ::poll(fds, 2, timeout_ms);
  if (ready > 0 && fds[1].revents != 0) DrainSignalWake();
  return ready > 0 ? fds[0].revents : 0;
}

void RestoreOnFatalSignal(int fd, const termios& settings) {
  for (FatalSignalRestore& slot : fatal_signal_restores) {
    if (slot.order != 0) continue;
    slot.fd = fd;
    slot.settings = settings;
    slot.order = ++last_order;
    HandleFatalSignals();
    return;
  }
}

void ForgetOnFatalSignal(int fd) {
  FatalSignalRestore* latest = nullptr;
  for (FatalSignalRestore& slot : fatal_signal_restores) {
    if (slot.order != 0 && slot.fd == fd &&
        (latest == nullptr || slot.order > latest->order))
      latest = &slot;
  }
  if (latest != nullptr) latest->order = 0;
}

}  // namespace platform::posix
