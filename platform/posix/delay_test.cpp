// SPDX-License-Identifier: MIT
// The delay's watch against real descriptors: socket pairs, a pipe and a
// regular file.

#include "platform/posix/delay.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/posix/driver.h"
#include "tests/support/child_process.h"

namespace platform::posix {
namespace {

using Clock = std::chrono::steady_clock;

// Every child a test of this binary forks delays on a set of its own, and
// has a driver that has opened no line yet, whatever its parent opened.
[[maybe_unused]] const bool children_start_anew = [] {
  child_after_fork = [] {
    DelayWatchStartAnew();
    DriverStartAnew();
  };
  return true;
}();

struct Pair {
  int door = -1;
  int caller = -1;
  Pair() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    door = fds[0];
    caller = fds[1];
  }
  ~Pair() {
    DelayWatchForget(door);
    ::close(door);
    if (caller >= 0) ::close(caller);
  }
};

struct Slept {
  bool whole = false;  // what DelayWatchSleep returned
  bool quiet = false;
  long ms = 0;
};

Slept Sleep(int fd, int timeout_ms) {
  Slept slept;
  const Clock::time_point start = Clock::now();
  slept.whole =
      DelayWatchSleep(WatchSet::kWithLines, &fd, 1, timeout_ms, &slept.quiet);
  slept.ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                 Clock::now() - start)
                 .count();
  return slept;
}

TEST(DelayWatchTest, AQuietDescriptorSleepsTheWholeTimeAndIsSaidQuiet) {
  Pair line;
  const Slept slept = Sleep(line.door, 30);
  EXPECT_TRUE(slept.whole);
  EXPECT_TRUE(slept.quiet);
  EXPECT_GE(slept.ms, 30);
}

TEST(DelayWatchTest, AByteEndsTheSleepAtOnceAndAgainUntilItIsRead) {
  Pair line;
  ASSERT_EQ(::write(line.caller, "K", 1), 1);
  Slept slept = Sleep(line.door, 5000);
  EXPECT_FALSE(slept.whole);
  EXPECT_FALSE(slept.quiet);
  EXPECT_LT(slept.ms, 1000);
  slept = Sleep(line.door, 5000);
  EXPECT_FALSE(slept.whole) << "still unread";
  EXPECT_LT(slept.ms, 1000);
  char byte;
  ASSERT_EQ(::read(line.door, &byte, 1), 1);
  slept = Sleep(line.door, 30);
  EXPECT_TRUE(slept.whole);
  EXPECT_TRUE(slept.quiet);
}

TEST(DelayWatchTest, AHangUpEndsTheSleep) {
  Pair line;
  ::close(line.caller);
  line.caller = -1;
  const Slept slept = Sleep(line.door, 5000);
  EXPECT_FALSE(slept.whole);
  EXPECT_LT(slept.ms, 1000);
}

TEST(DelayWatchTest, OnlyTheQuietOnesAreSaidQuietAndAByteAnywhereEndsIt) {
  Pair first, second;
  int fds[3] = {first.door, -1, second.door};
  bool quiet[3] = {false, true, false};
  EXPECT_TRUE(DelayWatchSleep(WatchSet::kWithLines, fds, 3, 10, quiet));
  EXPECT_TRUE(quiet[0]);
  EXPECT_FALSE(quiet[1]) << "no descriptor";
  EXPECT_TRUE(quiet[2]);
  ASSERT_EQ(::write(second.caller, "K", 1), 1);
  EXPECT_FALSE(DelayWatchSleep(WatchSet::kWithLines, fds, 3, 5000, quiet));
  EXPECT_FALSE(quiet[0]);
  EXPECT_FALSE(quiet[2]);
  // Left out of the next sleep, the readable one no longer ends it.
  EXPECT_TRUE(DelayWatchSleep(WatchSet::kWithLines, fds, 1, 10, quiet));
  EXPECT_TRUE(quiet[0]);
}

TEST(DelayWatchTest, ARegularFileIsNeverSaidQuietAsPollSaysItIsReadable) {
  char path[] = "/tmp/delay_testXXXXXX";
  const int file = ::mkstemp(path);
  ASSERT_GE(file, 0);
  ::unlink(path);
  const Slept slept = Sleep(file, 10);
  EXPECT_TRUE(slept.whole);
  EXPECT_FALSE(slept.quiet);
  DelayWatchForget(file);
  ::close(file);
}

TEST(DelayWatchTest, ANumberForgottenAndReusedWatchesItsNewFile) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  const int number = pipe_fds[0];
  // Another reference keeps the pipe's registration alive in the kernel.
  const int held = ::dup(number);
  EXPECT_TRUE(Sleep(number, 1).quiet);

  DelayWatchForget(number);
  Pair line;
  ASSERT_EQ(::dup2(line.door, number), number);
  ASSERT_EQ(::write(line.caller, "K", 1), 1);
  const Slept slept = Sleep(number, 5000);
  EXPECT_FALSE(slept.whole);
  EXPECT_LT(slept.ms, 1000);

  DelayWatchForget(number);
  ::close(number);
  ::close(held);
  ::close(pipe_fds[1]);
}

}  // namespace
}  // namespace platform::posix
