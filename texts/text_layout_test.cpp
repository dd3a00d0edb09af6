// SPDX-License-Identifier: MIT
#include "texts/text_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/printable.h"

namespace {

// Checks the layout rules that turn a source text into a module, and the test for plain text that
// goes with them. A table covers each rule by itself; a long generated paragraph then checks that
// breaking loses no word and wastes no room. Both work on strings alone, without the door or a
// store.
const std::string k79(79, 'x');

TEST(LayOutTextTest, LinesBecomeCrLfLinesOfAtMost79Columns) {
  // In "blanks at break drop" the search for a blank starts at index 79, goes back to 71, and
  // trims to the two letters; the rest starts at index 72. In "indent before long word" the only
  // blanks are the four in front, so they are dropped and the 78 letters then fit whole.
  struct Case {
    const char* name;
    std::string text;
    std::string want;
  };
  // clang-format off
  const Case cases[] = {
    {"short lines kept",      "One\nTwo\n",                 "One\r\nTwo\r\n"},
    {"a blank line kept",     "One\n\nTwo\n",                "One\r\n\r\nTwo\r\n"},
    {"blank runs as one",     "One\n\n\n\nTwo\n\n\nThree\n", "One\r\n\r\nTwo\r\n\r\nThree\r\n"},
    {"blanks-only as blank",  "One\n  \n\t\n\nTwo\n",         "One\r\n\r\nTwo\r\n"},
    {"leading run as one",    "\n\n\nOne\n",                "\r\nOne\r\n"},
    {"trailing run as one",   "One\n\n\n",                   "One\r\n\r\n"},
    {"CR LF and lone CR",     "One\r\nTwo\rThree\n",        "One\r\nTwo\r\nThree\r\n"},
    {"no final line end",     "One\nTwo",                   "One\r\nTwo\r\n"},
    {"trailing blanks",       "One   \n",                   "One\r\n"},
    {"indentation kept",      "   One\n",                   "   One\r\n"},
    {"tab to column 8",       "ab\tc\n",                    "ab      c\r\n"},
    {"exactly 79 kept",       k79 + "\n",                   k79 + "\r\n"},
    {"80 broken at blank",    std::string(40, 'a') + " " + std::string(39, 'b') + "c\n",
                              std::string(40, 'a') + "\r\n" + std::string(39, 'b') + "c\r\n"},
    {"blank at column 80",    k79 + " tail\n",              k79 + "\r\ntail\r\n"},
    {"blanks at break drop",  "aa" + std::string(70, ' ') + "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\n",
                              "aa\r\nbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\r\n"},
    {"overlong word cut",     k79 + "yy\n",                 k79 + "\r\nyy\r\n"},
    {"indent before long word", "    " + std::string(78, 'z') + "\n",
                              std::string(78, 'z') + "\r\n"},
    {"empty text",            "",                           ""},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(Printable(LayOutText(c.text)), Printable(c.want)) << c.name;
}

TEST(LayOutTextTest, LongParagraphLineKeepsEveryWordInOrder) {
  std::string text;
  // Each word is followed by one blank, the last one too, so the rebuilt string below can match
  // exactly. The first line ends after word11 at 73 columns: a blank and word12 would make 80.
  for (int i = 0; i < 60; ++i) text += "word" + std::to_string(i) + " ";
  const std::string module = LayOutText(text);
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < module.size();) {
    const std::size_t end = module.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    lines.push_back(module.substr(start, end - start));
    start = end + 2;
  }
  ASSERT_GT(lines.size(), 3u);
  std::string rebuilt;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_LE(lines[i].size(), 79u) << lines[i];
    // A line is broken only where the next word would not fit.
    if (i + 1 < lines.size()) {
      // When the last line is a single word, find gives npos and substr takes the whole line.
      const std::size_t next_word = lines[i + 1].find(' ');
      EXPECT_GT(lines[i].size() + 1 + lines[i + 1].substr(0, next_word).size(),
                79u)
          << lines[i];
    }
    // This blank stands for the one dropped at the break, or at the end of the text.
    rebuilt += lines[i] + " ";
  }
  EXPECT_EQ(rebuilt, text);
}

TEST(TextIsPlainTest, ControlCharactersOtherThanTabAndLineEndsAreRefused) {
  // The byte \270 is above 127 and must pass; compared as a signed char it would be negative and
  // count as a control character.
  EXPECT_TRUE(TextIsPlain("Plain text,\tand lines\r\n\270 too.\n"));
  EXPECT_FALSE(TextIsPlain("\033[2J"));
  // The length is given because the NUL would otherwise end the string after "a", which is plain.
  EXPECT_FALSE(TextIsPlain(std::string("a\0b", 3)));
  EXPECT_FALSE(TextIsPlain("end\032"));
  EXPECT_FALSE(TextIsPlain("\177"));
}

}  // namespace
