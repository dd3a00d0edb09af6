// SPDX-License-Identifier: MIT
// A whole visit at the local keyboard, on a terminal of its own: the name
// prompt, the banner, the colour screen, a group menu, a new colour and the
// way out with X.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/printable.h"
#include "tests/support/screens.h"
#include "tests/support/visit.h"

namespace {

TEST(LocalVisitTest, FromTheNamePromptThroughAGroupMenuAndAColourToX) {
  DoorNode node;
  // Each wait looks for its text after what the previous one found, since
  // the menus come back again and again.
  Child door = node.Start({"LOCL"});

  ASSERT_TRUE(door.WaitForNext(kLocalNameMarker)) << Printable(door.Output());
  door.Type("Sysop Tester\r");
  ASSERT_TRUE(door.WaitForNext(kAnsiQuestionMarker))
      << Printable(door.Output());
  door.Type("y");
  ASSERT_TRUE(door.WaitForNext(kColorTitleMarker));
  ASSERT_TRUE(door.WaitForNext(kColorKeyLoop));
  door.Type("c");

  ASSERT_TRUE(door.WaitForNext(kMainMenuTitleMarker))
      << Printable(door.Output());
  ASSERT_TRUE(door.WaitForNext("Exit to BBS"));
  ASSERT_TRUE(door.WaitForNext(kMainMenuMarker));
  door.Type("c");
  ASSERT_TRUE(door.WaitForNext("   B> FEDERALIST No. 7"));
  ASSERT_TRUE(door.WaitForNext(kGroupPromptMarker));
  door.Type("z");

  ASSERT_TRUE(door.WaitForNext(kMainMenuTitleMarker))
      << Printable(door.Output());
  ASSERT_TRUE(door.WaitForNext(kMainMenuMarker));
  door.Type("S");
  ASSERT_TRUE(door.WaitForNext(kColorTitleMarker));
  ASSERT_TRUE(door.WaitForNext(kColorKeyLoop));
  door.Type("f");

  ASSERT_TRUE(door.WaitForNext(kMainMenuTitleMarker))
      << Printable(door.Output());
  ASSERT_TRUE(door.WaitForNext(kMainMenuMarker));
  door.Type("x");
  ASSERT_TRUE(door.WaitForNext(kFarewellMarker)) << Printable(door.Output());
  EXPECT_EQ(door.Wait(6000), 0);
  EXPECT_EQ(door.Output().find("ComPort De-initialized"), std::string::npos);
  EXPECT_EQ(door.Output().find("Corvel"), std::string::npos);
}

}  // namespace
