// SPDX-License-Identifier: MIT
// Visits one after another on one node, each reading a paper to its end:
// none may leave a descriptor, memory or a file behind. SOAK_VISITS sets
// how many (CI runs 500).

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/printable.h"
#include "tests/support/screens.h"
#include "tests/support/visit.h"

namespace {

int Visits() {
  const char* count = std::getenv("SOAK_VISITS");
  return count != nullptr && std::atoi(count) > 0 ? std::atoi(count) : 20;
}

// The descriptors a process holds open.
int OpenDescriptors(int pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = ::readdir(dir))
    if (entry->d_name[0] != '.') ++count;
  ::closedir(dir);
  return count - (pid == ::getpid() ? 1 : 0);  // this listing's own
}

// A line of /proc/PID/status in kB, such as VmRSS.
long StatusKb(int pid, const std::string& name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(name + ":", 0) == 0) {
      std::istringstream value(line.substr(name.size() + 1));
      long kb = -1;
      value >> kb;
      return kb;
    }
  }
  return -1;
}

TEST(SoakTest, VisitsInARowEachReadingAPaperLeaveNothingBehind) {
  const int visits = Visits();
  const int test_descriptors = OpenDescriptors(::getpid());
  long first_peak_kb = -1;
  int first_descriptors = -1;
  for (int visit = 0; visit < visits; ++visit) {
    SCOPED_TRACE("visit " + std::to_string(visit + 1));
    Visit door;
    // The paper's last prompt is answered below, by hand.
    std::vector<PromptRule> rules = ReadPaperThirteenRules();
    std::erase_if(rules, [](const PromptRule& rule) {
      return rule.marker == kAnyKeyPromptMarker;
    });
    door.Answer(rules);
    ASSERT_TRUE(door.Start());
    ASSERT_TRUE(door.ReadUntil(kAnsiQuestionMarker));
    const int at_start = OpenDescriptors(door.pid());
    ASSERT_TRUE(door.ReadUntil(kAnyKeyPromptMarker))
        << Printable(door.Received());
    ASSERT_NE(door.Received().find("every part.\r\n\r\nPUBLIUS."),
              std::string::npos);

    // The whole paper has been read: what the door holds now, it held at
    // the start of the visit, and so did every visit before it.
    const int at_end = OpenDescriptors(door.pid());
    const long peak_kb = StatusKb(door.pid(), "VmHWM");
    EXPECT_EQ(at_end, at_start);
    if (visit == 0) {
      first_peak_kb = peak_kb;
      first_descriptors = at_end;
    }
    EXPECT_EQ(at_end, first_descriptors);
    EXPECT_LE(peak_kb, first_peak_kb + 1024);

    // The last key, and the caller is gone: the door ends at its next byte.
    door.Type(" ");
    door.HangUp(false);
    const int pid = door.pid();
    ASSERT_EQ(door.Wait(3000), 1);
    EXPECT_EQ(door.NodeFilesProblem(), "");
    EXPECT_TRUE(::kill(-pid, 0) != 0 && errno == ESRCH) << "a process is left";
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_EQ(OpenDescriptors(::getpid()), test_descriptors);
}

}  // namespace
