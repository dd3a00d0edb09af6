// SPDX-License-Identifier: MIT
// The process on Linux: its start, its own file, PATH and the clock.

#include "platform/posix/system_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/console.h"
#include "platform/system.h"
#include "tests/support/child_process.h"

namespace {

TEST(SystemTest, SelfPathIsTheRunningProgramsFile) {
  char* resolved = ::realpath(program_invocation_name, nullptr);
  ASSERT_NE(resolved, nullptr);
  EXPECT_EQ(platform::SelfPath(), resolved);
  ::free(resolved);
}

TEST(SystemTest, SelfPathIsFoundWithoutProc) {
  // A chroot or container without /proc: an empty file system over it, in
  // a mount namespace of the child's own (root only).
  char* resolved = ::realpath(program_invocation_name, nullptr);
  ASSERT_NE(resolved, nullptr);
  const std::string want = resolved;
  ::free(resolved);
  Pipe report;
  ChildOptions options;
  options.terminal = false;
  Child child = Child::Fork(
      [&]() -> int {
        report.CloseRead();
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", "/proc", "tmpfs", 0, nullptr) != 0)
          return 77;
        // Looked for again: SelfPath keeps what the parent found.
        const std::string found = platform::posix::FindSelfPath();
        [[maybe_unused]] const ssize_t put =
            ::write(report.write, found.data(), found.size());
        return 0;
      },
      options);
  report.CloseWrite();
  const std::string found = report.ReadAll();
  const int code = child.Wait();
  if (code == 77) GTEST_SKIP() << "no mount namespace here (it needs root)";
  EXPECT_EQ(code, 0);
  EXPECT_EQ(found, want);
}

// The working directory's path at the lengths about the first, short read
// of it (255 characters and the NUL) and far beyond them.
TEST(SystemTest, CurrentDirectoryIsWholeAtEveryLength) {
  TempDir dir;
  char* resolved = ::realpath(dir.path().c_str(), nullptr);
  ASSERT_NE(resolved, nullptr);
  const std::string base = resolved;
  ::free(resolved);
  for (const std::size_t length : {254u, 255u, 256u, 300u, 3000u}) {
    ASSERT_LT(base.size() + 2, length);
    // Directories of up to 200 characters each, the last as long as the
    // rest of the length asks.
    std::string path = base + "/" + std::to_string(length);
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    while (path.size() < length) {
      const std::size_t left = length - path.size() - 1;
      std::size_t name = std::min<std::size_t>(left, 200);
      if (left - name == 1) --name;  // never a last name of none
      path += "/" + std::string(name, 'd');
      ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path.size();
    }
    ASSERT_EQ(path.size(), length);
    ChildOptions options;
    options.terminal = false;
    options.directory = path;
    Child child = Child::Fork(
        [&] { return platform::CurrentDirectory() == path ? 0 : 1; }, options);
    EXPECT_EQ(child.Wait(), 0) << length;
  }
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

// The moments around the end of a 32-bit time_t (2^31 seconds after 1970,
// 2038-01-19 03:14:08 UTC) and well past it, in UTC and five hours behind.
TEST(SystemTest, LocalDateTimeAfter2038) {
  struct Case {
    const char* zone;
    std::int64_t seconds;
    platform::DateTime want;
  };
  const Case cases[] = {
      {"UTC0", 2147483647, {2038, 1, 19, 3, 14}},
      {"UTC0", 2147483648, {2038, 1, 19, 3, 14}},
      {"UTC0", 2147483708, {2038, 1, 19, 3, 15}},
      {"UTC0", 4102444799, {2099, 12, 31, 23, 59}},
      {"UTC0", 4102444800, {2100, 1, 1, 0, 0}},
      {"EST+5", 2147483648, {2038, 1, 18, 22, 14}},
      {"EST+5", 4102444800, {2099, 12, 31, 19, 0}},
  };
  for (const Case& c : cases) {
    ChildOptions options;
    options.terminal = false;
    options.environment = {std::string("TZ=") + c.zone};
    const Case* at = &c;
    Child child = Child::Fork(
        [at] {
          ::tzset();
          const platform::DateTime got =
              platform::posix::LocalDateTime(at->seconds);
          return got.year == at->want.year && got.month == at->want.month &&
                         got.day == at->want.day && got.hour == at->want.hour &&
                         got.minute == at->want.minute
                     ? 0
                     : 1;
        },
        options);
    EXPECT_EQ(child.Wait(), 0) << c.zone << " " << c.seconds;
  }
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
        return next > 2 ? 0 : 6;
      },
      options);
  EXPECT_EQ(child.Wait(), 0);
}

TEST(SystemTest, ProgramExitEndsWithTheCodeAndWritesOutTheLocalOutput) {
  for (const int code : {0, 1, 2, 209, 255}) {
    Child child = Child::Fork([code]() -> int {
      platform::LocalWrite("last words");
      platform::ProgramExit(code);
    });
    EXPECT_EQ(child.Wait(), code);
    // On the sysop's terminal the cursor is left on a line of its own.
    EXPECT_EQ(child.Output(), "last words\r\n");
  }
}

}  // namespace
