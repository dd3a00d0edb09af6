// SPDX-License-Identifier: MIT
#include "platform/posix/telnet.h"

#include <gtest/gtest.h>

namespace platform::posix {
namespace {

TEST(TelnetTest, CommandsAreRemovedAndDataPasses) {
  struct Case {
    std::string raw;
    std::string want;
  };
  // clang-format off
  const Case cases[] = {
      {"abc",                                  "abc"},
      {"\377\377",                             "\377"},
      {"a\377\373\001b",                       "ab"},        // IAC WILL ECHO
      {"\377\375\003\377\376\037\377\374\042", ""},          // DO, DONT, WONT
      {std::string("\377\372\030\000xterm\377\360Y", 12), "Y"},        // SB TTYPE ... SE
      {std::string("\377\372\037\377\377\000\120\377\360q", 10), "q"},        // IAC IAC inside SB
      {"\377\361\377\366x",                    "x"},         // NOP, AYT
      // Line ends pass: the driver joins CR LF and CR NUL on every line.
      {std::string("\r\0", 2),                 std::string("\r\0", 2)},
      {"\r\n",                                 "\r\n"},
      {"\r\377\361\n",                          "\r\n"},       // NOP inside
      {std::string("a\0b", 3),                 std::string("a\0b", 3)},
      {"\r\377\377",                           "\r\377"},
      {"\377\377\n",                           "\377\n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    TelnetDecoder whole;
    std::string out;
    TelnetDecode(&whole, c.raw, &out);
    EXPECT_EQ(out, c.want) << "in one piece: " << testing::PrintToString(c.raw);

    // The same bytes a byte at a time, as a slow line delivers them.
    TelnetDecoder split;
    std::string pieces;
    for (const char byte : c.raw)
      TelnetDecode(&split, std::string_view(&byte, 1), &pieces);
    EXPECT_EQ(pieces, c.want)
        << "byte by byte: " << testing::PrintToString(c.raw);
  }
}

TEST(TelnetTest, ASubnegotiationWithoutItsEndEndsAfterItsLimit) {
  // IAC SB, its option and more, and no IAC SE ever: past the limit the
  // bytes are data again, so the caller's keys reach the door.
  const std::string raw =
      "\377\372\030" + std::string(kTelnetSubLimit - 1, 'x') + "YN";
  TelnetDecoder decoder;
  std::string out;
  TelnetDecode(&decoder, raw, &out);
  EXPECT_EQ(out, "YN");
  TelnetDecode(&decoder, "\r", &out);
  EXPECT_EQ(out, "YN\r");
}

TEST(TelnetTest, OnlyIacIsDoubledOut) {
  std::string out;
  for (const char byte : std::string("a\377\r\n\0\376", 6))
    TelnetEncode(byte, &out);
  EXPECT_EQ(out, std::string("a\377\377\r\n\0\376", 7));
}

}  // namespace
}  // namespace platform::posix
