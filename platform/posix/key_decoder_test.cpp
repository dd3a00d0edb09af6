// SPDX-License-Identifier: MIT
// The keyboard's bytes as keys, with no terminal: each case is the bytes
// read so far and whether the rest of a sequence is too late to come.

#include "platform/posix/key_decoder.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/printable.h"

namespace {

using platform::posix::DecodedKeys;
using platform::posix::DecodeKeys;

// The keys as numbers, each followed by a space: "0 72 " for Up.
std::string Numbers(const std::string& keys) {
  std::string numbers;
  for (const char key : keys)
    numbers += std::to_string(static_cast<unsigned char>(key)) + " ";
  return numbers;
}

struct Case {
  std::string bytes;
  bool late;
  const char* keys;
  const char* left;  // the bytes not taken
  bool ctrl_c;
};

void Check(const Case& c) {
  const DecodedKeys decoded = DecodeKeys(c.bytes, c.late);
  EXPECT_EQ(Numbers(decoded.keys), c.keys)
      << Printable(c.bytes) << (c.late ? " late" : "");
  EXPECT_EQ(Printable(c.bytes.substr(decoded.used)), Printable(c.left))
      << Printable(c.bytes) << (c.late ? " late" : "");
  EXPECT_EQ(decoded.ctrl_c, c.ctrl_c) << Printable(c.bytes);
}

TEST(KeyDecoderTest, ExtendedKeysComeAsZeroThenScanCode) {
  // clang-format off
  const Case cases[] = {
    {"\033[A",    false, "0 72 ", "", false},  // Up
    {"\033OA",    false, "0 72 ", "", false},
    {"\033[B",    false, "0 80 ", "", false},  // Down
    {"\033OB",    false, "0 80 ", "", false},
    {"\033[D",    false, "0 75 ", "", false},  // Left
    {"\033[C",    false, "0 77 ", "", false},  // Right
    {"\033[H",    false, "0 71 ", "", false},  // Home
    {"\033OH",    false, "0 71 ", "", false},
    {"\033[1~",   false, "0 71 ", "", false},
    {"\033[7~",   false, "0 71 ", "", false},
    {"\033[F",    false, "0 79 ", "", false},  // End
    {"\033OF",    false, "0 79 ", "", false},
    {"\033[4~",   false, "0 79 ", "", false},
    {"\033[8~",   false, "0 79 ", "", false},
    {"\033[5~",   false, "0 73 ", "", false},  // PgUp
    {"\033[6~",   false, "0 81 ", "", false},  // PgDn
    {"\033[2~",   false, "0 82 ", "", false},  // Ins
    {"\033[3~",   false, "0 83 ", "", false},  // Del
    {"\033OP",    false, "0 59 ", "", false},  // F1
    {"\033[11~",  false, "0 59 ", "", false},
    {"\033[[A",   false, "0 59 ", "", false},
    {"\033OS",    false, "0 62 ", "", false},  // F4
    {"\033[14~",  false, "0 62 ", "", false},
    {"\033[15~",  false, "0 63 ", "", false},  // F5
    {"\033[[E",   false, "0 63 ", "", false},
    {"\033[17~",  false, "0 64 ", "", false},  // F6
    {"\033[21~",  false, "0 68 ", "", false},  // F10
    {"\033[1;5A", false, "0 72 ", "", false},  // Ctrl-Up: the arrow all the same
    {"\033[24~",  false, "",      "", false},  // F12: no PC scan code, nothing
    {"\033x",     false, "27 120 ", "", false},  // ESC and a letter: Esc, then x
    {"a\r\b\177", false, "97 13 8 127 ", "", false},
  };
  // clang-format on
  for (const Case& c : cases) Check(c);
}

TEST(KeyDecoderTest, SequencesBackToBackAreSeparateKeys) {
  Check({"\033[Ax\033OP\033[6~\033\033[B", false, "0 72 120 0 59 0 81 27 0 80 ",
         "", false});
}

TEST(KeyDecoderTest, ASequenceCutShortWaitsForItsRestUntilLate) {
  // clang-format off
  const Case cases[] = {
    {"\033",         false, "",            "\033",       false},
    {"\033[",        false, "",            "\033[",      false},
    {"\033O",        false, "",            "\033O",      false},
    {"\033[[",       false, "",            "\033[[",     false},
    {"\033[1;5",     false, "",            "\033[1;5",   false},
    {"ab\033[",      false, "97 98 ",      "\033[",      false},
    // Too late: the ESC is the Esc key and what followed it keys of their own.
    {"\033",         true,  "27 ",         "",           false},
    {"\033[",        true,  "27 91 ",      "",           false},
    {"\033O",        true,  "27 79 ",      "",           false},
    {"\033[1;5",     true,  "27 91 49 59 53 ", "",       false},
    {"a\033[[",      true,  "97 27 91 91 ", "",          false},
  };
  // clang-format on
  for (const Case& c : cases) Check(c);
}

TEST(KeyDecoderTest, UnknownSequencesAreDroppedWhole) {
  // clang-format off
  const Case cases[] = {
    {"\033[99~z",           false, "122 ",  "", false},
    {"\033OZz",             false, "122 ",  "", false},
    {"\033[[Zz",            false, "122 ",  "", false},
    {"\033[1;2;3;4Hz",      false, "0 71 122 ", "", false},  // Home, modified
    {"\033[?25lz",          false, "122 ",  "", false},
    // A number too long for a key: 2^32 + 2 is Ins (2) once it wraps.
    {"\033[4294967298~z",   false, "122 ",  "", false},
    {"\033[99999999999~z",  false, "122 ",  "", false},
    {"\033[0002~z",         false, "122 ",  "", false},
    {"\033[002~z",          false, "0 82 122 ", "", false},
    // A sequence broken off by another ESC does not take the next key.
    {"\033[\033[A",         false, "0 72 ", "", false},
    // Parameters that never end are not waited for.
    {"\033[" + std::string(40, '1'), false, "", "", false},
    // Nor is a sequence too long for a key one, wherever it ends.
    {"\033[" + std::string(40, '1') + "Az", false, "122 ", "", false},
    {"\033[" + std::string(30, '1') + "  !Az", false, "122 ", "", false},
    {"\033[" + std::string(30, '1') + " 1z", false, "49 122 ", "", false},
  };
  // clang-format on
  for (const Case& c : cases) Check(c);
}

TEST(KeyDecoderTest, CtrlCIsNoKeyButIsReported) {
  // clang-format off
  const Case cases[] = {
    {"a\003b",   false, "97 98 ", "",  true},
    {"\003",     false, "",       "",  true},
    {"\003\033", false, "",       "\033", true},
  };
  // clang-format on
  for (const Case& c : cases) Check(c);
}

}  // namespace
