// SPDX-License-Identifier: MIT
// A whole visit at the local keyboard, on a terminal of its own: the name
// prompt, the banner, the colour screen, a group menu, a new colour and the
// way out with X.

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/printable.h"

namespace {

// Reads the door's terminal in order: each wait looks for its text after
// what the previous wait found, since the menus come back again and again.
class Screen {
 public:
  explicit Screen(Child& door) : door_(door) {}

  bool WaitForNext(const std::string& text, int timeout_ms = 5000) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(timeout_ms);
    for (;;) {
      const std::size_t at = seen_.find(text, mark_);
      if (at != std::string::npos) {
        mark_ = at + text.size();
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0 || !ReadSome(static_cast<int>(left))) return false;
    }
  }

  const std::string& Seen() const { return seen_; }

 private:
  bool ReadSome(int timeout_ms) {
    pollfd p{door_.terminal(), POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return false;
    char buffer[4096];
    const ssize_t got = ::read(door_.terminal(), buffer, sizeof buffer);
    if (got <= 0) return false;
    seen_.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  Child& door_;
  std::string seen_;
  std::size_t mark_ = 0;
};

const std::string kMainMenuTitle = "\033[4;31HFederalist Papers";
const std::string kMainMenuKeyLoop = "\033[19;34HYour Choice \033[1;34m";

TEST(LocalVisitTest, FromTheNamePromptThroughAGroupMenuAndAColourToX) {
  TempDir dir;
  ChildOptions options;
  options.directory = dir.path();
  WithoutPortMap(&options);
  Child door = Child::Spawn({InstallDoor(VOSK_BINARY, dir), "LOCL"}, options);
  Screen screen(door);

  ASSERT_TRUE(screen.WaitForNext("Enter YOUR NAME> "))
      << Printable(screen.Seen());
  door.Type("Sysop Tester\r");
  ASSERT_TRUE(screen.WaitForNext("respective colors (ANSI?) [Y/n] "))
      << Printable(screen.Seen());
  door.Type("y");
  ASSERT_TRUE(screen.WaitForNext("Please select your text display color!"));
  ASSERT_TRUE(screen.WaitForNext("\033[18;41H"));
  door.Type("c");

  ASSERT_TRUE(screen.WaitForNext(kMainMenuTitle)) << Printable(screen.Seen());
  ASSERT_TRUE(screen.WaitForNext("Exit to BBS"));
  ASSERT_TRUE(screen.WaitForNext(kMainMenuKeyLoop));
  door.Type("c");
  ASSERT_TRUE(screen.WaitForNext("   B> FEDERALIST No. 7"));
  ASSERT_TRUE(screen.WaitForNext(" Any Other Key To Main Menu\033[1;34m]"));
  door.Type("z");

  ASSERT_TRUE(screen.WaitForNext(kMainMenuTitle)) << Printable(screen.Seen());
  ASSERT_TRUE(screen.WaitForNext(kMainMenuKeyLoop));
  door.Type("S");
  ASSERT_TRUE(screen.WaitForNext("Please select your text display color!"));
  ASSERT_TRUE(screen.WaitForNext("\033[18;41H"));
  door.Type("f");

  ASSERT_TRUE(screen.WaitForNext(kMainMenuTitle)) << Printable(screen.Seen());
  ASSERT_TRUE(screen.WaitForNext(kMainMenuKeyLoop));
  door.Type("x");
  ASSERT_TRUE(screen.WaitForNext("\033[12;20HQuorvane * Federalist Papers"))
      << Printable(screen.Seen());
  EXPECT_EQ(door.Wait(6000), 0);
  const std::string all = screen.Seen() + door.Output();
  EXPECT_EQ(all.find("ComPort De-initialized"), std::string::npos);
  EXPECT_EQ(all.find("Corvel"), std::string::npos);
}

}  // namespace
