// SPDX-License-Identifier: MIT
// Signals on Linux: none of them ends the door by its default action.

#include "platform/posix/signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "tests/support/child_process.h"

namespace {

using platform::posix::HangUpSignalled;
using platform::posix::SignalWakeFd;
using platform::posix::TakeInterrupt;

bool WakeReadable() {
  pollfd wake{SignalWakeFd(), POLLIN, 0};
  return ::poll(&wake, 1, 0) == 1;
}

ChildOptions NoTerminal() {
  ChildOptions options;
  options.terminal = false;
  return options;
}

TEST(SignalsTest, HangUpAndTerminateSetTheHangUpFlag) {
  for (const int signal_number : {SIGHUP, SIGTERM}) {
    Child child = Child::Fork(
        [signal_number] {
          // The wake pipe is the test process's, shared with every child
          // forked before: a signal raised in one of them left a byte in it.
          platform::posix::DrainSignalWake();
          if (HangUpSignalled() || WakeReadable()) return 2;
          ::raise(signal_number);
          if (!HangUpSignalled()) return 3;
          if (!WakeReadable()) return 4;
          platform::posix::DrainSignalWake();
          return WakeReadable() ? 5 : 0;
        },
        NoTerminal());
    EXPECT_EQ(child.Wait(), 0) << signal_number;
  }
}

TEST(SignalsTest, InterruptIsTakenOnce) {
  Child child = Child::Fork(
      [] {
        if (TakeInterrupt()) return 2;
        ::raise(SIGINT);
        if (HangUpSignalled()) return 3;
        if (!TakeInterrupt()) return 4;
        return TakeInterrupt() ? 5 : 0;
      },
      NoTerminal());
  EXPECT_EQ(child.Wait(), 0);
}

TEST(SignalsTest, AWriteToAClosedPipeFailsInsteadOfEndingTheProgram) {
  Pipe pipe;
  Child child = Child::Fork(
      [&] {
        pipe.CloseRead();
        // The write fails once the parent has closed its copy of the read
        // end too; until then the pipe takes the byte.
        for (int tries = 0; tries < 2000; ++tries) {
          if (::write(pipe.write, "x", 1) < 0) return errno == EPIPE ? 0 : 2;
          ::usleep(1000);
        }
        return 3;
      },
      NoTerminal());
  pipe.CloseRead();
  pipe.CloseWrite();
  EXPECT_EQ(child.Wait(), 0);
}

TEST(SignalsTest, AWritePastTheFileSizeLimitFailsInsteadOfEndingTheProgram) {
  TempDir dir;
  Child child = Child::Fork(
      [&] {
        const rlimit limit{4, 4};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        const int fd =
            ::open(dir.File("big").c_str(), O_WRONLY | O_CREAT, 0644);
        const ssize_t put = ::write(fd, "12345678", 8);  // the first 4 go
        if (put != 4) return 3;
        return ::write(fd, "9", 1) < 0 && errno == EFBIG ? 0 : 4;
      },
      NoTerminal());
  EXPECT_EQ(child.Wait(), 0) << "128 + 25 is death by SIGXFSZ";
}

TEST(SignalsTest, AFatalSignalStillEndsTheProgramByThatSignal) {
  for (const int signal_number : {SIGSEGV, SIGABRT, SIGQUIT, SIGUSR1}) {
    Child child = Child::Fork(
        [signal_number] {
          const rlimit no_core{0, 0};
          ::setrlimit(RLIMIT_CORE, &no_core);
          // A terminal saved brings the handlers that put it back; until
          // then the signal's default action is all there is.
          platform::posix::RestoreOnFatalSignal(-1, termios{});
          ::raise(signal_number);
          return 0;
        },
        NoTerminal());
    EXPECT_EQ(child.Wait(), 128 + signal_number) << signal_number;
  }
}

}  // namespace
