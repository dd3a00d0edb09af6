// SPDX-License-Identifier: MIT
#include "texts/pause_prompts.h"

#include <string>

#include "tests/support/door_fixture.h"
#include "tests/support/screens.h"

namespace {

// Drives both pause prompts through the fake door, over the line with a baud rate and at the local
// keyboard with baud and port 0. Keys are queued first, a prompt is called, and then its output,
// its result and the keys left over are checked.
constexpr std::uint16_t kBaud = 2400;
constexpr std::uint8_t kPort = 1;

using PausePromptTest = DoorTest;

TEST_F(PausePromptTest, EachPromptStartsANewLineAfterItsBlanksWithoutColour) {
  struct Case {
    const char* what;
    void (*prompt)();
    const std::string& want;
  };
  const Case cases[] = {
      {"quit prompt: 20 blanks", [] { QuitPrompt(kBaud, kPort); }, kQuitPrompt},
      {"any-key prompt: 28 blanks", [] { AnyKeyPrompt(kBaud, kPort); },
       kAnyKeyPrompt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetProgramState();
    fake::CallerSends("Q");
    c.prompt();
    EXPECT_EQ(Printable(fake::CallerReceived()), Printable(c.want));
    EXPECT_EQ(Printable(fake::LocalScreen()), Printable(c.want));
  }
}

TEST_F(PausePromptTest, QuitPromptIsTrueForQAndqOnly) {
  // The key is a string so that it can hold a NUL. "\321" is Q with the top bit set (0x51 + 0x80 =
  // 0xD1), so a prompt that kept only seven bits would wrongly quit.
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
    EXPECT_EQ(Printable(fake::CallerReceived()), Printable(kQuitPrompt))
        << Printable(c.key);
  }
}

TEST_F(PausePromptTest, QuitPromptReadsTheLocalKeyInLocalMode) {
  fake::TypeKeys("qz");
  EXPECT_TRUE(QuitPrompt(0, 0));
  EXPECT_FALSE(QuitPrompt(0, 0));
  EXPECT_TRUE(fake::CallerReceived().empty());
}

TEST_F(PausePromptTest, AnyKeyPromptTakesExactlyOneKey) {
  fake::TypeKeys("Qq");
  AnyKeyPrompt(0, 0);
  // The first prompt used up "Q", so this one must get "q"; the throw below then shows that each
  // call took one key.
  EXPECT_TRUE(QuitPrompt(0, 0)) << "the second key was taken too";
  EXPECT_THROW(AnyKeyPrompt(0, 0), fake::OutOfKeys);
}

TEST_F(PausePromptTest, CarrierLostWhileWaitingEndsThroughHangUp) {
  fake::CarrierLostAfterStatusCalls(70);
  EXPECT_EQ(EXIT_CODE_OF(QuitPrompt(kBaud, kPort)), 1);
  // FOSSIL function 05h releases the driver, and nothing may call it after that.
  EXPECT_EQ(fake::FossilCalls().back().ah, 0x05);
}

}  // namespace
