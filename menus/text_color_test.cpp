// SPDX-License-Identifier: MIT
#include "menus/text_color.h"

#include <string>

#include "tests/support/door_fixture.h"
#include "tests/support/screens.h"

namespace {

using TextColorTest = RemoteCallerTest;

// Each test queues the keys first, because SelectTextColor waits for input, then runs it and
// compares the output and the TextColor it leaves. Most play a caller on the line; one plays the
// local keyboard instead.
TEST_F(TextColorTest, ScreenThenOneKeyLoopPositionForAnAcceptedKey) {
  fake::CallerSends("A");
  SelectTextColor();
  EXPECT_EQ(Printable(fake::CallerReceived()),
            Printable(kColorScreen + kColorKeyLoop));
}

TEST_F(TextColorTest, EachLetterInEitherCaseSetsItsColour) {
  struct Case {
    char key;
    const char* color;
  };
  const Case cases[] = {
      {'A', "\033[1;31m"}, {'b', "\033[1;32m"}, {'C', "\033[1;33m"},
      {'d', "\033[1;34m"}, {'E', "\033[1;35m"}, {'f', "\033[1;36m"},
      {'G', "\033[1;37m"}, {'h', "\033[1;30m"}, {'a', "\033[1;31m"},
      {'H', "\033[1;30m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Reset empties the key queue and the record of output but leaves TextColor alone, so the
    // earlier choice is set after it.
    fake::Reset();
    TextColor = "\033[1;36m";  // a previous choice is replaced
    fake::CallerSends(std::string(1, c.key));
    SelectTextColor();
    EXPECT_EQ(Printable(TextColor), Printable(c.color));
  }
}

TEST_F(TextColorTest, RefusedKeysOnlyPutTheCursorBack) {
  // The zero of an extended key is refused by itself; the scan code that
  // follows (72, Up) is the letter H.
  const std::string refused("IZi19\r\033 \0\377", 10);
  fake::CallerSends(refused + std::string("\0H", 2) + "c");
  SelectTextColor();
  std::string want = kColorScreen;
  // One key loop for each byte read, the accepted one included: ten refused, the zero, then H,
  // which makes twelve. The c behind them is never read, so the colour stays that of H.
  for (std::size_t i = 0; i < refused.size() + 2; ++i) want += kColorKeyLoop;
  EXPECT_EQ(Printable(fake::CallerReceived()), Printable(want));
  EXPECT_EQ(Printable(TextColor), Printable("\033[1;30m"));
}

TEST_F(TextColorTest, LocalModeShowsTheSameScreen) {
  DoorInfo = DoorInfoRecord{};
  DoorInfo.LocalMode = true;
  fake::TypeKeys(
      "x"
      "e");
  SelectTextColor();
  // In local mode nothing at all may go to the driver, not even a status call.
  EXPECT_TRUE(fake::FossilCalls().empty());
  EXPECT_EQ(Printable(fake::LocalScreen()),
            Printable(kColorScreen + kColorKeyLoop + kColorKeyLoop));
  EXPECT_EQ(Printable(TextColor), Printable("\033[1;35m"));
}

TEST_F(TextColorTest, NoWayOutWithoutAChoiceButAHangUp) {
  // None of the three letters is accepted and nothing follows them, so the call ends the program
  // and TextColor keeps its empty start value.
  fake::CallerSends("XYZ");
  EXPECT_EQ(EXIT_CODE_OF(SelectTextColor()), 1);
  EXPECT_EQ(TextColor, "");
}

}  // namespace
