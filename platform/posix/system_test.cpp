// SPDX-License-Identifier: MIT
// The process on Linux: its start, its own file, PATH and the clock.

#include "platform/system.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "platform/console.h"
#include "platform/posix/system.h"
#include "tests/support/child_process.h"

namespace {

// Checks the process calls of platform/system.h against what the operating system reports: the
// program's path, PATH, the clock, the standard descriptors and the exit code. The first test runs
// in the test process itself; the others fork a child, so that its environment, descriptors or
// exit stay its own. A child hands its verdict back as its exit code, 0 for success, and the
// parent reads it with Wait(); in the last test that code is itself what is checked.
TEST(SystemTest, SelfPathIsTheRunningProgramsFile) {
  // realpath does not search PATH, so the program must be started by a name that resolves from the
  // working directory.
  char* resolved = ::realpath(program_invocation_name, nullptr);
  ASSERT_NE(resolved, nullptr);
  EXPECT_EQ(platform::SelfPath(), resolved);
  ::free(resolved);
}

TEST(SystemTest, PathVariableAsSetAndEmptyWhenUnset) {
  ChildOptions options;
  options.terminal = false;
  options.environment = {"PATH=/opt/bbs/doors:/usr/bin"};
  Child set = Child::Fork(
      [] {
        return platform::PathVariable() == "/opt/bbs/doors:/usr/bin" ? 0 : 1;
      },
      options);
  EXPECT_EQ(set.Wait(), 0);
  options.environment = {"PATH"};
  Child unset = Child::Fork(
      [] { return platform::PathVariable().empty() ? 0 : 1; }, options);
  EXPECT_EQ(unset.Wait(), 0);
}

TEST(SystemTest, NowIsTheLocalTime) {
  ChildOptions options;
  options.terminal = false;
  options.environment = {"TZ=EST+5"};
  Child child = Child::Fork(
      [] {
        ::tzset();
        // The minute may turn between Now() and the time read after it, so a mismatch is tried
        // again; a wrong zone fails all three times.
        for (int attempt = 0; attempt < 3; ++attempt) {
          const platform::DateTime now = platform::Now();
          // Five hours behind UTC, whatever the machine's own zone.
          const time_t then = ::time(nullptr) - 5 * 3600;
          tm utc{};
          ::gmtime_r(&then, &utc);
          if (now.year == utc.tm_year + 1900 && now.month == utc.tm_mon + 1 &&
              now.day == utc.tm_mday && now.hour == utc.tm_hour &&
              now.minute == utc.tm_min)
            return 0;
        }
        return 1;
      },
      options);
  EXPECT_EQ(child.Wait(), 0);
}

TEST(SystemTest, ClosedStandardDescriptorsAreOpenedOnDevNull) {
  ChildOptions options;
  options.terminal = false;
  options.descriptors = {{0, -1}, {1, -1}};
  Child child = Child::Fork(
      [] {
        platform::posix::OpenClosedStandardDescriptors();
        struct stat null_device, in, out;
        if (::stat("/dev/null", &null_device) != 0) return 2;
        if (::fstat(0, &in) != 0 || ::fstat(1, &out) != 0) return 3;
        if (in.st_rdev != null_device.st_rdev) return 4;
        if (out.st_rdev != null_device.st_rdev) return 5;
        // The next file opened gets a number of its own.
        const int next = ::open("/dev/null", O_RDONLY);
        // open gives the lowest free number, so a result above 2 shows that 0, 1 and 2 are all
        // taken.
        return next > 2 ? 0 : 6;
      },
      options);
  EXPECT_EQ(child.Wait(), 0);
}

TEST(SystemTest, ProgramExitEndsWithTheCodeAndWritesOutTheLocalOutput) {
  for (const int code : {0, 1, 2, 209, 255}) {
    // Without a return statement in the body the type would be deduced as void, so int is spelled
    // out.
    Child child = Child::Fork([code]() -> int {
      platform::LocalWrite("last words");
      platform::ProgramExit(code);
    });
    EXPECT_EQ(child.Wait(), code);
    EXPECT_EQ(child.Output(), "last words");
  }
}

}  // namespace
