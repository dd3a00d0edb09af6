// SPDX-License-Identifier: MIT
// The pauses' waits against real descriptors: socket pairs, a pipe and a
// regular file.

#include "platform/posix/pause_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace platform::posix {
namespace {

using Clock = std::chrono::steady_clock;

// A connected socket pair that lives as long as its test. A test that closes caller early must set
// it to -1, or the destructor would close that number a second time.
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
    // The sets outlive the test, and the next socket may well get this number: an entry left armed
    // would make Prepare skip registering it, and its bytes would go unseen.
    PauseWatchForget(door);
    ::close(door);
    if (caller >= 0) ::close(caller);
  }
};

int Look(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return PauseLook(&entry, 1) == 1 ? entry.revents : 0;
}

long WaitMs(int fd, int timeout_ms, int* ready) {
  pollfd entry{fd, POLLIN, 0};
  const Clock::time_point start = Clock::now();
  *ready = PauseWait(&entry, 1, timeout_ms);
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() -
                                                               start)
      .count();
}

TEST(PauseWatchTest, ALookTellsWhatIsReadableNowAndAgainUntilItIsRead) {
  Pair line;
  EXPECT_EQ(Look(line.door), 0);
  ASSERT_EQ(::write(line.caller, "K", 1), 1);
  EXPECT_EQ(Look(line.door), POLLIN);
  EXPECT_EQ(Look(line.door), POLLIN) << "still unread";
  char byte;
  ASSERT_EQ(::read(line.door, &byte, 1), 1);
  EXPECT_EQ(Look(line.door), 0);
  ::close(line.caller);
  line.caller = -1;
  // A hang-up may add POLLHUP to the revents, so equality with POLLIN would be too strict.
  EXPECT_NE(Look(line.door), 0) << "the far end hung up";
}

TEST(PauseWatchTest, AWaitEndsAtOnceForWhatIsReadableAndAgainWhenNamedAgain) {
  Pair line;
  int ready = -1;
  EXPECT_GE(WaitMs(line.door, 30, &ready), 30);
  EXPECT_EQ(ready, 0);
  ASSERT_EQ(::write(line.caller, "K", 1), 1);
  // A missed wake would take the full 5000 ms; the limit of 1000 leaves room for a slow machine.
  EXPECT_LT(WaitMs(line.door, 5000, &ready), 1000);
  EXPECT_EQ(ready, 1);
  // Fired once, it is armed again by the next wait that names it.
  EXPECT_LT(WaitMs(line.door, 5000, &ready), 1000);
  EXPECT_EQ(ready, 1);
  char byte;
  ASSERT_EQ(::read(line.door, &byte, 1), 1);
  EXPECT_GE(WaitMs(line.door, 30, &ready), 30);
  EXPECT_EQ(ready, 0);
}

TEST(PauseWatchTest, ARegularFileIsReadableAtOnceAsPollSaysOfIt) {
  char path[] = "/tmp/pause_watch_testXXXXXX";
  const int file = ::mkstemp(path);
  ASSERT_GE(file, 0);
  ::unlink(path);
  int ready = -1;
  // epoll refuses the file with EPERM, so Wait marks it POLLIN itself and calls epoll_wait with a
  // timeout of 0.
  EXPECT_LT(WaitMs(file, 5000, &ready), 1000);
  EXPECT_EQ(ready, 1);
  EXPECT_EQ(Look(file), POLLIN);
  PauseWatchForget(file);
  ::close(file);
}

TEST(PauseWatchTest, ANumberForgottenAndReusedWatchesItsNewFile) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  const int number = pipe_fds[0];
  // Another reference keeps the pipe's registration alive in the kernel.
  const int held = ::dup(number);
  EXPECT_EQ(Look(number), 0);
  int ready = -1;
  // Waits only to register the number in the wake set too; the look above did so for the other.
  WaitMs(number, 1, &ready);

  // Must precede the dup2: EPOLL_CTL_DEL finds a registration by number and file together, and
  // afterwards the number no longer leads to the pipe.
  PauseWatchForget(number);
  Pair line;
  ASSERT_EQ(::dup2(line.door, number), number);
  ASSERT_EQ(::write(line.caller, "K", 1), 1);
  EXPECT_EQ(Look(number), POLLIN);
  EXPECT_LT(WaitMs(number, 5000, &ready), 1000);
  EXPECT_EQ(ready, 1);

  PauseWatchForget(number);
  ::close(number);
  ::close(held);
  ::close(pipe_fds[1]);
}

}  // namespace
}  // namespace platform::posix
