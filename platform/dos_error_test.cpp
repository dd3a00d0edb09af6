// SPDX-License-Identifier: MIT
// What each runtime error's number means in the sysop log.

#include "platform/dos_error.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DosErrorTest, EachNumberHasTheMeaningTheSysopLogGives) {
  struct Case {
    int number;
    const char* meaning;
  };
  // clang-format off
  const Case cases[] = {
    {  2, "file not found"},
    {  3, "path not found"},
    {  4, "too many open files"},
    {  5, "access denied"},
    {  6, "invalid file handle"},
    {100, "disk read error"},
    {101, "disk write error"},
    {203, "not enough memory"},
    {209, "a paper cannot be read from the text store"},
    {  1, "input/output failure"},  // no meaning of its own
    {  7, "input/output failure"},
    {204, "input/output failure"},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(std::string(platform::DosErrorMeaning(c.number)), c.meaning)
        << c.number;
}

}  // namespace
