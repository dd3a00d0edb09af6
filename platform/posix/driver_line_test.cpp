// SPDX-License-Identifier: MIT
// One line of the driver on its own: what it tells the sysop log of how it
// lost its caller.

#include "platform/posix/driver_line.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/posix/settings_posix.h"
#include "platform/posix/sysop_log_posix.h"
#include "platform/sysop_log.h"
#include "platform/system.h"
#include "tests/support/child_process.h"

namespace platform::posix {
namespace {

TEST(DriverLineTest, ALineThatTakesNoOutputEndsAsStalledNotAsAHangUp) {
  TempDir dir;
  int pair[2] = {-1, -1};
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // The caller's end reads nothing: the socket's buffers are full before
  // the line opens.
  const std::string chunk(65536, 'x');
  while (::send(pair[0], chunk.data(), chunk.size(), MSG_DONTWAIT) > 0) {
  }
  ChildOptions options;
  options.terminal = false;
  options.environment = {"VOSK11D_LOG=" + dir.File("sysop.log")};
  Child child = Child::Fork(
      [&]() -> int {
        SettingsLoad();
        // A log of its own: nothing of what the test process noted before.
        SysopLogUsePlaces(dir.File("no-log"), dir.path());
        PortMapping mapping;
        mapping.kind = LineKind::kFd;
        mapping.fd = pair[0];
        Line line;
        std::string refused;
        if (!LineOpen(&line, mapping, &refused)) return 10;
        LineWriteBlock(&line, "Still there?");
        LineFlush(&line, 1000);
        if (line.carrier) return 11;
        // What the door console then says of a carrier that is gone.
        SysopLogCause("the caller hung up: COM1 lost its carrier");
        SysopLogEnd(kExitError);
        return 0;
      },
      options);
  EXPECT_EQ(child.Wait(), 0);
  const std::string log = dir.Read("sysop.log");
  EXPECT_TRUE(log.ends_with(
      "]: end: exit code 1: the caller stalled: the line took no output "
      "for 1 s\n"))
      << log;
  ::close(pair[0]);
  ::close(pair[1]);
}

}  // namespace
}  // namespace platform::posix
