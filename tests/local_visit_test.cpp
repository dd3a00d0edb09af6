// SPDX-License-Identifier: MIT
// A whole visit at the local keyboard, on a terminal of its own: the name
// prompt, the banner, the colour screen, a group menu, a new colour and the
// way out with X.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/printable.h"
#include "tests/support/screens.h"
#include "tests/support/visit.h"

namespace {

TEST(LocalVisitTest, FromTheNamePromptThroughAGroupMenuAndAColourToX) {
  struct Step {
    std::vector<std::string> screen;  // what comes, in this order
    const char* keys;                 // then typed
  };
  const Step steps[] = {
      {{kLocalNameMarker}, "Sysop Tester\r"},
      {{kAnsiQuestionMarker}, "y"},
      {{kColorTitleMarker, kColorKeyLoop}, "c"},
      {{kMainMenuTitleMarker, "Exit to BBS", kMainMenuMarker}, "c"},
      {{"   B> FEDERALIST No. 7", kGroupPromptMarker}, "z"},
      {{kMainMenuTitleMarker, kMainMenuMarker}, "S"},
      {{kColorTitleMarker, kColorKeyLoop}, "f"},
      {{kMainMenuTitleMarker, kMainMenuMarker}, "x"},
  };
  DoorNode node;
  Child door = node.Start({"LOCL"});
  // Each wait looks for its text after what the previous one found, since
  // the menus come back again and again.
  for (const Step& step : steps) {
    for (const std::string& text : step.screen)
      ASSERT_TRUE(door.WaitForNext(text))
          << Printable(text) << " in " << Printable(door.Output());
    door.Type(step.keys);
  }
  ASSERT_TRUE(door.WaitForNext(kFarewellMarker)) << Printable(door.Output());
  EXPECT_EQ(door.Wait(6000), 0);
  EXPECT_EQ(door.Output().find("ComPort De-initialized"), std::string::npos);
  EXPECT_EQ(door.Output().find("Corvel"), std::string::npos);
}

}  // namespace
