// SPDX-License-Identifier: MIT
#include "platform/posix/enter_key.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::posix {
namespace {

TEST(EnterKeyTest, CrLfAndCrNulAreOneCrInOnePieceAndByteByByte) {
  struct Case {
    std::string bytes;
    std::string want;
  };
  // clang-format off
  const Case cases[] = {
      {"\r",                          "\r"},
      {std::string("\r\0", 2),        "\r"},
      {"\r\n",                        "\r"},
      {"\r\r\n",                      "\r\r"},
      {"\r\n\n",                      "\r\n"},         // Enter, then a lone LF
      {std::string("\r\0\0", 3),      std::string("\r\0", 2)},
      {"\r\n\r\n",                    "\r\r"},         // two Enters
      {"\rx",                         "\rx"},
      {"\n",                          "\n"},
      {"x\ny",                        "x\ny"},
      {std::string("a\0b", 3),        std::string("a\0b", 3)},
      {"\r\377\n",                    "\r\377\n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    EnterFold whole;
    std::deque<char> out;
    FoldEnter(&whole, c.bytes, &out);
    EXPECT_EQ(std::string(out.begin(), out.end()), c.want)
        << "in one piece: " << testing::PrintToString(c.bytes);

    // The same bytes a read at a time, as a slow line delivers them.
    EnterFold split;
    std::deque<char> pieces;
    for (const char byte : c.bytes)
      FoldEnter(&split, std::string_view(&byte, 1), &pieces);
    EXPECT_EQ(std::string(pieces.begin(), pieces.end()), c.want)
        << "byte by byte: " << testing::PrintToString(c.bytes);
  }
}

}  // namespace
}  // namespace platform::posix
