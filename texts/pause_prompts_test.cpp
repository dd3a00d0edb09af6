// SPDX-License-Identifier: MIT
#include "texts/pause_prompts.h"

#include <string>

#include "tests/support/door_fixture.h"
#include "tests/support/screens.h"

namespace {

constexpr std::uint16_t kBaud = 2400;
constexpr std::uint8_t kPort = 1;

using PausePromptTest = DoorTest;

TEST_F(PausePromptTest, QuitPromptStartsANewLineAfter20BlanksWithoutColour) {
  fake::CallerSends("x");
  QuitPrompt(kBaud, kPort);
  EXPECT_EQ(Printable(fake::CallerReceived()), Printable(kQuitPrompt));
  EXPECT_EQ(Printable(fake::LocalScreen()), Printable(kQuitPrompt));
}

TEST_F(PausePromptTest, QuitPromptIsTrueForQAndqOnly) {
  struct Case {
    std::string key;
    bool want;
  };
  // clang-format off
  const Case cases[] = {
    {"Q", true}, {"q", true},
    {"\r", false}, {" ", false}, {"\033", false}, {"x", false}, {"A", false},
    {std::string(1, '\0'), false}, {"1", false}, {"\321", false},
  };
  // clang-format on
  for (const Case& c : cases) {
    fake::Reset();
    fake::CallerSends(c.key);
    EXPECT_EQ(QuitPrompt(kBaud, kPort), c.want) << Printable(c.key);
    // The key is not echoed: the prompt is all the caller gets.
    EXPECT_EQ(fake::CallerReceived().size(), 62u) << Printable(c.key);
  }
}

TEST_F(PausePromptTest, QuitPromptReadsTheLocalKeyInLocalMode) {
  fake::TypeKeys("qz");
  EXPECT_TRUE(QuitPrompt(0, 0));
  EXPECT_FALSE(QuitPrompt(0, 0));
  EXPECT_TRUE(fake::CallerReceived().empty());
}

TEST_F(PausePromptTest, AnyKeyPromptStartsANewLineAfter28Blanks) {
  fake::CallerSends("Q");
  AnyKeyPrompt(kBaud, kPort);
  EXPECT_EQ(Printable(fake::CallerReceived()), Printable(kAnyKeyPrompt));
  EXPECT_EQ(Printable(fake::LocalScreen()), Printable(kAnyKeyPrompt));
}

TEST_F(PausePromptTest, AnyKeyPromptTakesExactlyOneKey) {
  fake::TypeKeys("Qq");
  AnyKeyPrompt(0, 0);
  EXPECT_TRUE(QuitPrompt(0, 0)) << "the second key was taken too";
  EXPECT_THROW(AnyKeyPrompt(0, 0), fake::OutOfKeys);
}

TEST_F(PausePromptTest, CarrierLostWhileWaitingEndsThroughHangUp) {
  fake::CarrierLostAfterStatusCalls(70);
  EXPECT_EQ(EXIT_CODE_OF(QuitPrompt(kBaud, kPort)), 1);
  EXPECT_EQ(fake::FossilCalls().back().ah, 0x05);
}

}  // namespace
