// SPDX-License-Identifier: MIT
#include "errorlog/fatal_error.h"

#include <filesystem>
#include <string>

#include "tests/support/door_fixture.h"

namespace {

using FatalErrorTest = DoorFileTest;

// The cases stand at the edges where a 12-hour clock changes: hour 0 must read 12 am, hour 12
// stays 12 pm, and hour 13 becomes 1 pm. The minute has two digits even when it is 0 or 5, while
// the hour is not padded, as in 9:30 am.
TEST_F(FatalErrorTest, TimeText) {
  struct Case {
    int hour, minute;
    const char* want;
  };
  const Case cases[] = {
      {0, 0, "12:00 am"},   {0, 5, "12:05 am"},   {0, 59, "12:59 am"},
      {9, 30, "9:30 am"},   {11, 59, "11:59 am"}, {12, 0, "12:00 pm"},
      {12, 59, "12:59 pm"}, {13, 0, "1:00 pm"},   {23, 59, "11:59 pm"}};
  for (const Case& c : cases) {
    fake::SetNow({1995, 3, 7, c.hour, c.minute});
    EXPECT_EQ(TimeText(), c.want) << c.hour << ":" << c.minute;
  }
}

TEST_F(FatalErrorTest, DateText) {
  struct Case {
    int year, month, day;
    const char* want;
  };
  const Case cases[] = {{1996, 1, 5, "01/05/1996"},
                        {1995, 3, 7, "03/07/1995"},
                        {2026, 12, 31, "12/31/2026"},
                        {2026, 10, 22, "10/22/2026"},
                        // Past the end of a 32-bit clock, signed and not.
                        {2038, 1, 19, "01/19/2038"},
                        {2106, 2, 7, "02/07/2106"}};
  for (const Case& c : cases) {
    fake::SetNow({c.year, c.month, c.day, 0, 0});
    EXPECT_EQ(DateText(), c.want);
  }
}

TEST_F(FatalErrorTest, FirstErrorCreatesBothFilesAndShowsTheLineLocally) {
  fake::SetNow({1995, 3, 7, 14, 5});
  EXPECT_EQ(EXIT_CODE_OF(FatalError("04")), 1);
  const std::string line = "* ERROR 04 occurred on 03/07/1995 at 2:05 pm";
  EXPECT_EQ(ReadFile("error.log"), line + "\r\n");
  // Each entry in news.dat is followed by an empty line, hence the second CR LF; error.log gets
  // one line per entry and nothing more.
  EXPECT_EQ(ReadFile("news.dat"), line + "\r\n\r\n");
  EXPECT_EQ(fake::LocalScreen(), line + "\r\n");
  EXPECT_EQ(fake::CallerReceived(), "");
  EXPECT_EQ(fake::NowMs(), 2000);
}

TEST_F(FatalErrorTest, TwoErrorsAppend) {
  fake::SetNow({1995, 3, 7, 14, 5});
  EXPECT_EQ(EXIT_CODE_OF(FatalError("002")), 1);
  fake::SetNow({1995, 3, 7, 0, 7});
  EXPECT_EQ(EXIT_CODE_OF(FatalError("01")), 1);
  EXPECT_EQ(ReadFile("error.log"),
            "* ERROR 002 occurred on 03/07/1995 at 2:05 pm\r\n"
            "* ERROR 01 occurred on 03/07/1995 at 12:07 am\r\n");
  EXPECT_EQ(ReadFile("news.dat"),
            "* ERROR 002 occurred on 03/07/1995 at 2:05 pm\r\n\r\n"
            "* ERROR 01 occurred on 03/07/1995 at 12:07 am\r\n\r\n");
}

TEST_F(FatalErrorTest, EndOfFileMarkIsReplaced) {
  fake::SetNow({1995, 3, 7, 14, 5});
  const std::string line = "* ERROR 003 occurred on 03/07/1995 at 2:05 pm\r\n";
  // Octal 032 is Ctrl-Z, the DOS end-of-file mark. Programs that stop reading at it would miss a
  // line appended behind it, so the new line has to start where the mark stood.
  WriteFile("error.log", "old\r\n\032");
  // A mark further back than the last 128 bytes is left alone.
  WriteFile("news.dat", "\032" + std::string(200, 'n'));
  EXPECT_EQ(EXIT_CODE_OF(FatalError("003")), 1);
  EXPECT_EQ(ReadFile("error.log"), "old\r\n" + line);
  EXPECT_EQ(ReadFile("news.dat"),
            "\032" + std::string(200, 'n') + line + "\r\n");
}

TEST_F(FatalErrorTest, MarkInTheTailIsCutAtTheFirstOne) {
  fake::SetNow({1995, 3, 7, 14, 5});
  // Both marks, at offsets 300 and 302 of 304 bytes, lie within the last 128. The cut is made at
  // 300, so the b, the second mark and the c go as well.
  WriteFile("error.log", std::string(300, 'a') + "\032b\032c");
  EXPECT_EQ(EXIT_CODE_OF(FatalError("01")), 1);
  EXPECT_EQ(ReadFile("error.log"),
            std::string(300, 'a') +
                "* ERROR 01 occurred on 03/07/1995 at 2:05 pm\r\n");
}

TEST_F(FatalErrorTest, UnwritableLogIsTheStandardStop) {
  // A directory where the log should be can be neither appended to nor
  // created, for root as well.
  std::filesystem::create_directory("error.log");
  // Exit code 5 instead of 1 and a clock still at 0 show that the stop comes before the wait. As
  // news.dat stays empty too, error.log is the file handled first.
  EXPECT_EQ(EXIT_CODE_OF(FatalError("01")), 5);
  EXPECT_EQ(fake::LocalScreen(), "Runtime error 5\r\n");
  EXPECT_EQ(ReadFile("news.dat"), "");
  EXPECT_EQ(fake::NowMs(), 0);

  fake::Reset();
  std::filesystem::remove("error.log");
  std::filesystem::create_directory("news.dat");
  // With news.dat blocked, error.log already has its line, yet the screen holds only the runtime
  // message: the error line is shown after both files are written.
  EXPECT_EQ(EXIT_CODE_OF(FatalError("01")), 5);
  EXPECT_NE(ReadFile("error.log"), "");
  EXPECT_EQ(fake::LocalScreen(), "Runtime error 5\r\n");
}

}  // namespace
