// SPDX-License-Identifier: MIT
// The sysop's screen: the translation on its own, then the console on a real
// terminal and on a pipe.

#include "platform/posix/local_screen.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/posix/settings_posix.h"
#include "platform/system.h"
#include "tests/support/child_process.h"
#include "tests/support/forked_settings.h"
#include "tests/support/printable.h"

namespace {

using platform::posix::LocalScreen;

struct Case {
  const char* in;
  const char* want;
};

TEST(LocalScreenTest, Cp437IsShownAsUnicodeOnAUtf8Terminal) {
  // clang-format off
  const Case cases[] = {
    {"\020 Corvel",        "\342\226\272 Corvel"},         // triangle
    {"\364\365",           "\342\214\240\342\214\241"},    // integral halves
    {"\304\315\263\272",   "\342\224\200\342\225\220\342\224\202\342\225\221"},
    {"\311\273\310\274",   "\342\225\224\342\225\227\342\225\232\342\225\235"},
    {"\260\261\262\333",   "\342\226\221\342\226\222\342\226\223\342\226\210"},
    {"\202\201\204\341",   "\303\251\303\274\303\244\303\237"},  // e u a acute..., sharp s
    {"\234\234\346\370",   "\302\243\302\243\302\265\302\260"},
    {"\377\177\001\036",   "\302\240\342\214\202\342\230\272\342\226\262"},
    {"a\r\n\a\b\tz",       "a\r\n\a\b\tz"},               // controls stay controls
    {"\033[1;37mA\033[0m", "\033[1;37mA\033[0m"},
    {"\033[1;3\304",       "\033[1;3\342\224\200"},        // no sequence after all
  };
  // clang-format on
  for (const Case& c : cases) {
    LocalScreen screen(true, true);
    EXPECT_EQ(Printable(screen.Translate(c.in)), Printable(c.want))
        << Printable(c.in);
  }
}

TEST(LocalScreenTest, AClearScreenIsFollowedByAHome) {
  // clang-format off
  const Case cases[] = {
    {"\033[2J\033[H",          "\033[2J\033[H"},        // homed already
    {"\033[2J\033[1;1HX",      "\033[2J\033[1;1HX"},
    {"\033[2J\033[5;9fX",      "\033[2J\033[5;9fX"},
    {"\033[2JX",               "\033[2J\033[HX"},
    {"\033[2J\r\n",            "\033[2J\033[H\r\n"},
    {"\033[2J\033[1;31mX",     "\033[2J\033[1;31m\033[HX"},  // colour first
    {"\033[2J\033[K",          "\033[2J\033[H\033[K"},
    {"\033[2J",                "\033[2J\033[H"},        // nothing after it yet
    {"\033[J\033[0J\033[1J",   "\033[J\033[0J\033[1J"}, // clears that keep the cursor
    {"x\033[2J\033[2JY",       "x\033[2J\033[2J\033[HY"},
  };
  // clang-format on
  for (const Case& c : cases) {
    for (const bool utf8 : {false, true}) {
      LocalScreen screen(true, utf8);
      EXPECT_EQ(Printable(screen.Translate(c.in)), Printable(c.want))
          << Printable(c.in) << " utf8 " << utf8;
    }
  }
}

TEST(LocalScreenTest, ASequenceSplitOverWritesIsStillSeen) {
  LocalScreen screen(true, true);
  std::string out;
  for (const char byte : std::string_view("\033[2J\020\033[1;3"))
    out += screen.Translate(std::string_view(&byte, 1));
  out += screen.Translate("2mA\304");
  EXPECT_EQ(Printable(out),
            Printable("\033[2J\033[H\342\226\272\033[1;32mA\342\224\200"));
}

TEST(LocalScreenTest, AnotherCharacterSetKeepsTheBytes) {
  LocalScreen screen(true, false);
  EXPECT_EQ(Printable(screen.Translate("\020\364\304\377X")),
            Printable("\020\364\304\377X"));
}

TEST(LocalScreenTest, NoTerminalGetsEveryByteUnchanged) {
  LocalScreen screen(false, true);
  EXPECT_EQ(Printable(screen.Translate("\033[2J\020\364\304\377\033[1;3")),
            Printable("\033[2J\020\364\304\377\033[1;3"));
  EXPECT_EQ(Printable(screen.Translate("1mX")), "1mX");
}

TEST(LocalScreenTest, TheLocaleSaysWhetherTheTerminalIsUtf8) {
  struct Locale {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool utf8;
  };
  // clang-format off
  const Locale cases[] = {
    {nullptr,   nullptr,          "C.UTF-8",          true},
    {nullptr,   nullptr,          "en_US.utf8",       true},
    {nullptr,   nullptr,          "xx_YY.Utf-8@euro", true},  // not installed
    {nullptr,   "C.UTF-8",        "C",                true},
    {"C",       "C.UTF-8",        "C.UTF-8",          false},
    {"",        "",               "C.UTF-8",          true},  // empty is unset
    {nullptr,   nullptr,          "C",                false},
    {nullptr,   nullptr,          "POSIX",            false},
    {nullptr,   nullptr,          "xx_YY.ISO-8859-1", false},
    {nullptr,   nullptr,          nullptr,            false},
  };
  // clang-format on
  for (const Locale& c : cases) {
    const std::pair<const char*, const char*> settings[] = {
        {"LC_ALL", c.lc_all}, {"LC_CTYPE", c.lc_ctype}, {"LANG", c.lang}};
    for (const auto& [name, value] : settings) {
      if (value == nullptr) {
        ::unsetenv(name);
      } else {
        ::setenv(name, value, 1);
      }
    }
    EXPECT_EQ(platform::posix::LocaleIsUtf8(), c.utf8)
        << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-")
        << " " << (c.lang ? c.lang : "-");
  }
}

// The console writes the way the door does, a byte at a time: a line
// straight to the screen, then the echo on standard output.
int WriteLikeTheDoor() {
  for (const char byte : std::string_view("\033[2J\020 start"))
    platform::LocalWrite(std::string_view(&byte, 1));
  platform::LocalReopenOnStdout();
  for (const char byte : std::string_view("\033[2J\033[1;37m\311\315\273"))
    platform::LocalWrite(std::string_view(&byte, 1));
  platform::ProgramExit(0);
}

ChildOptions WithLocale(const char* lang) {
  ChildOptions options;
  options.environment = {"LC_ALL", "LC_CTYPE", std::string("LANG=") + lang};
  return options;
}

TEST(LocalScreenTest, ATerminalGetsUnicodeAndAHomeAfterEachClear) {
  Child child = Child::Fork(WriteLikeTheDoor, WithLocale("C.UTF-8"));
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(Printable(child.Output()),
            Printable("\033[2J\033[H\342\226\272 start"
                      "\033[2J\033[1;37m\033[H"
                      "\342\225\224\342\225\220\342\225\227"
                      // The end: the colours reset, the cursor on a new line.
                      "\033[0m\r\n"));
}

TEST(LocalScreenTest, ATerminalOfAnotherCharacterSetGetsOnlyTheHome) {
  Child child = Child::Fork(WriteLikeTheDoor, WithLocale("C"));
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(Printable(child.Output()),
            Printable("\033[2J\033[H\020 start"
                      "\033[2J\033[1;37m\033[H\311\315\273"
                      "\033[0m\r\n"));
}

TEST(LocalScreenTest, ATerminalThatIsTheBbssStaysByteForByte) {
  // A local session (COM0) under a BBS that runs its doors on standard
  // input and output: the echo is what the caller gets, and the BBS takes
  // it as code page 437.
  ChildOptions options = WithLocale("C.UTF-8");
  options.environment.push_back("FOSSIL_COM1=stdio");
  SettingsReadInChild(&options);
  Child child = Child::Fork(WriteLikeTheDoor, options);
  EXPECT_EQ(child.Wait(), 0);
  // The lines before the banner are not written at all.
  EXPECT_EQ(Printable(child.Output()),
            Printable("\033[2J\033[1;37m\311\315\273"));
}

TEST(LocalScreenTest, AnEchoIntoAPipeStaysByteForByte) {
  Pipe out;
  ChildOptions options = WithLocale("C.UTF-8");
  options.descriptors = {{1, out.write}};
  Child child = Child::Fork(WriteLikeTheDoor, options);
  out.CloseWrite();
  EXPECT_EQ(child.Wait(), 0);
  // The lines before the banner still reach the terminal, translated.
  EXPECT_EQ(Printable(child.Output()),
            Printable("\033[2J\033[H\342\226\272 start"));
  EXPECT_EQ(Printable(out.ReadAll()),
            Printable("\033[2J\033[1;37m\311\315\273"));
}

TEST(LocalScreenTest, WithoutATerminalBothGoOutByteForByte) {
  Pipe out;
  Pipe err;
  ChildOptions options = WithLocale("C.UTF-8");
  options.terminal = false;
  options.descriptors = {{1, out.write}, {2, err.write}};
  SettingsReadInChild(&options);
  Child child = Child::Fork(WriteLikeTheDoor, options);
  out.CloseWrite();
  err.CloseWrite();
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(Printable(err.ReadAll()), Printable("\033[2J\020 start"));
  EXPECT_EQ(Printable(out.ReadAll()),
            Printable("\033[2J\033[1;37m\311\315\273"));
}

}  // namespace
