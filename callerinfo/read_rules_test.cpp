// SPDX-License-Identifier: MIT
#include "callerinfo/read_rules.h"

#include <string>
#include <vector>

#include "tests/support/door_fixture.h"

namespace {

// Pins down the reading rules with small tables: text against number, text against capitals, and
// file bytes against the fields they split into. The field tests write a file, open it once and
// make one read per length given, so each result also depends on where the read before it stopped.
TEST(ParseNumberTest, NumberRule) {
  struct Case {
    const char* text;
    std::int32_t want;
  };
  const Case cases[] = {
      {"2400", 2400},     {"57600", 57600}, {"  12", 12}, {"+7", 7},
      {"-3", -3},         {"$FF", 255},     {"$ff", 255}, {"-$10", -16},
      {"007", 7},         {"", 0},          {"   ", 0},   {"+", 0},
      {"-", 0},           {"$", 0},         {"1 ", 0},    {"1a", 0},
      {"COM1", 0},        {"$G", 0},        {"12.5", 0},  {"- 1", 0},
      {"99999999999", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseNumber(c.text), c.want) << '"' << c.text << '"';
}

// Bytes above 127 and the braces, which come just after z in ASCII, must stay as they are. The
// last case shows the cut at 255.
TEST(UpperCaseTest, OnlyAToZChange) {
  EXPECT_EQ(UpperCase("wildcat.exe"), "WILDCAT.EXE");
  EXPECT_EQ(UpperCase("Pcb4 \x82\xe9{}"), "PCB4 \x82\xe9{}");
  EXPECT_EQ(UpperCase(std::string(300, 'a')), std::string(255, 'A'));
}

class ReadLineFieldTest : public DoorFileTest {
 protected:
  // Reads the file with one ReadLineField per maximum length given.
  std::vector<std::string> Fields(std::string_view bytes,
                                  const std::vector<std::size_t>& lengths,
                                  bool record = false) {
    WriteFile("f", bytes);
    platform::File file = platform::FileOpenRead("f");
    EXPECT_TRUE(file.IsOpen());
    std::vector<std::string> fields;
    // All reads share one open file. More lengths than lines is allowed and tests reading past the
    // end.
    for (const std::size_t length : lengths)
      fields.push_back(record ? ReadRecordField(file, length)
                              : ReadLineField(file, length));
    platform::FileClose(file);
    return fields;
  }
};

// Four reads are made for each case, so short files must go on giving empty text. LF CR counts as
// two ends because only CR LF is a pair: the LF closes "one" and the CR closes an empty line.
TEST_F(ReadLineFieldTest, LineEnds) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"CR LF", "one\r\ntwo\r\nthree\r\n", {"one", "two", "three", ""}},
      {"LF only", "one\ntwo\nthree\n", {"one", "two", "three", ""}},
      {"CR only", "one\rtwo\rthree", {"one", "two", "three", ""}},
      {"mixed", "one\r\ntwo\nthree\r\n", {"one", "two", "three", ""}},
      {"LF CR is two ends", "one\n\rtwo\n", {"one", "", "two", ""}},
      {"CR CR LF is two ends", "one\r\r\ntwo", {"one", "", "two", ""}},
      {"empty lines kept", "\n\nx\n", {"", "", "x", ""}},
      {"no final end", "one\ntwo", {"one", "two", "", ""}},
      {"end-of-file mark", "one\ntw\032o\nthree\n", {"one", "tw", "", ""}},
      {"mark at a line start", "one\n\032two\n", {"one", "", "", ""}},
      {"empty file", "", {"", "", "", ""}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Fields(c.bytes, {255, 255, 255, 255}), c.want) << c.name;
}

TEST_F(ReadLineFieldTest, LongLineIsCutAndItsRestPassedOver) {
  EXPECT_EQ(Fields("1234567\r\nab\r\n", {5, 5}),
            (std::vector<std::string>{"12345", "ab"}));
  // A line exactly as long as the limit must still have its end taken, or the second field would
  // be empty.
  EXPECT_EQ(Fields("12345\nab\n", {5, 5}),
            (std::vector<std::string>{"12345", "ab"}));
  // The mark lies in the part that is passed over and has to stop the skipping as well; otherwise
  // "ab" would be lost or returned as a line.
  EXPECT_EQ(Fields("1234567\032ab\n", {5, 5}),
            (std::vector<std::string>{"12345", ""}));
}

TEST_F(ReadLineFieldTest, RecordEndsOnlyAtCrOrMark) {
  // The length of 11 is given because the text holds a NUL, where a plain literal would stop. The
  // first field is the 8 bytes before the CR, LF and NUL included.
  const std::string record("ab\ncd\0ef\rgh", 11);
  EXPECT_EQ(Fields(record, {255, 255}, true),
            (std::vector<std::string>{std::string("ab\ncd\0ef", 8), "gh"}));
  EXPECT_EQ(Fields("ab\n\032cd", {255, 255}, true),
            (std::vector<std::string>{"ab\n", ""}));
}

}  // namespace
