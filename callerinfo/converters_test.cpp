// SPDX-License-Identifier: MIT
#include "callerinfo/converters.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/door32_sys.h"
#include "tests/support/door_fixture.h"

namespace {

using ConverterTest = DoorFileTest;

// Lines joined with the given line end, one after the last too.
std::string Lines(const std::vector<std::string>& lines,
                  const std::string& end = "\n") {
  std::string text;
  for (const auto& line : lines) text += line + end;
  return text;
}

// The door!.inf that a converter should have written.
std::string DoorInf(const std::string& name, const std::string& port,
                    const std::string& baud) {
  // Each field keeps its CR LF even when it is empty, so DoorInf("", "", "") is three bare line
  // ends and not an empty string. A converter that dropped the line of a missing field would fail
  // the comparison.
  return name + "\r\n" + port + "\r\n" + baud + "\r\n";
}

// callinfo.bbs with the given lines 1, 2 and 29 and filler between.
std::string CallInfo(const std::string& name, const std::string& code,
                     const std::string& line29, const std::string& end = "\n") {
  std::vector<std::string> lines = {name, code};
  for (int line = 3; line <= 28; ++line) lines.push_back("x");
  lines.push_back(line29);
  return Lines(lines, end);
}

TEST_F(ConverterTest, CallInfo) {
  struct Case {
    const char* name;
    std::string file;
    std::string want;
  };
  // clang-format off
  const Case cases[] = {
      {"code 0", CallInfo("Jane Doe", "0", "COM2"), DoorInf("Jane Doe", "2", "2400")},
      {"code 1", CallInfo("J", "1", "COM1"), DoorInf("J", "1", "300")},
      {"code 2", CallInfo("J", "2", "COM1"), DoorInf("J", "1", "1200")},
      {"code 3", CallInfo("J", "3", "COM1"), DoorInf("J", "1", "9600")},
      {"code 4", CallInfo("J", "4", "COM1"), DoorInf("J", "1", "19200")},
      {"code 5 is local", CallInfo("J", "5", "COM2"), DoorInf("J", "2", "0")},
      {"code 6", CallInfo("J", "6", "COM1"), DoorInf("J", "1", "38400")},
      {"code 7", CallInfo("J", "7", "COM1"), DoorInf("J", "1", "57600")},
      {"code 8 unchanged", CallInfo("J", "8", "COM1"), DoorInf("J", "1", "8")},
      {"code 256 is 0", CallInfo("J", "256", "COM1"), DoorInf("J", "1", "2400")},
      {"code $6", CallInfo("J", "$6", "COM1"), DoorInf("J", "1", "38400")},
      {"empty code is 0", CallInfo("J", "", "COM1"), DoorInf("J", "1", "2400")},
      {"non-numeric code is 0", CallInfo("J", "fast", "COM1"), DoorInf("J", "1", "2400")},
      {"CR LF", CallInfo("J", "6", "COM2", "\r\n"), DoorInf("J", "2", "38400")},
      {"port line cut to 5", CallInfo("J", "6", "COM1:9600"), DoorInf("J", "1", "38400")},
      {"fewer than 29 lines", Lines({"J", "6", "x"}), DoorInf("J", "", "38400")},
      {"empty file", "", DoorInf("", "", "2400")},
  };
  // clang-format on
  for (const Case& c : cases) {
    // The rows share one directory and one file name, so each pass depends on this write replacing
    // the previous row's drop file and on the converter replacing the previous door!.inf.
    WriteFile("callinfo.bbs", c.file);
    ConvertCallInfo();
    EXPECT_EQ(Printable(ReadFile("door!.inf")), Printable(c.want)) << c.name;
  }
}

// Both samples are stored under the upper-case name, so the converter has to find the file in that
// spelling as well as in the lower-case one used by the table above.
TEST_F(ConverterTest, CallInfoAsTodaysBbsesWriteIt) {
  // Synchronet: 36 lines, LF only, COM1 on line 29, code 6 for 38400.
  // clang-format off
  WriteFile("CALLINFO.BBS",
            Lines({"Jane Doe", "6", "Anytown, USA", "50", "60", "COLOR",
                   "SECRET", "7", "3600", "14:05", "14:05 09/15/26", "", "0",
                   "100", "0", "0", "555-555-1212", "09/14/26 13:30", "NOVICE",
                   "All", "09/14/26", "12", "24", "0", "0", "0", "8", "REMOTE",
                   "COM1", "03/15/80", "38400", "FALSE", "Normal Connection",
                   "09/15/26 14:05", "2", "0"}));
  // clang-format on
  ConvertCallInfo();
  EXPECT_EQ(Printable(ReadFile("door!.inf")),
            Printable(DoorInf("Jane Doe", "1", "38400")));

  // WWIV: mixed line ends and a bare "1" on line 29, too short for a port.
  // clang-format off
  WriteFile("CALLINFO.BBS",
            Lines({"Jane Doe", "3", " ", "50", "59", "COLOR", "X", "7", "845",
                   "14:05", "0", "ABCD", "0", "0", "0", "0"}, "\r\n") +
                Lines({"555-555-1212", "09/14/26 00:01", "EXPERT", "N",
                       "09/14/26", "12", "24", "1", "0", "0", "8N1", "REMOTE",
                       "1"}) +
                Lines({"03/15/80", "38400"}, "\r\n"));
  // clang-format on
  ConvertCallInfo();
  // The first 16 lines end in CR LF, the next 13 in LF, and the bare "1" is the last of those, 16
  // + 13 = 29. Counting must accept both line ends in one file. With no fourth character on that
  // line the port stays empty, while code 3 still gives 9600.
  EXPECT_EQ(Printable(ReadFile("door!.inf")),
            Printable(DoorInf("Jane Doe", "", "9600")));
}

TEST_F(ConverterTest, SfDoors) {
  struct Case {
    const char* name;
    std::string file;
    std::string want;
  };
  // clang-format off
  const Case cases[] = {
      {"Synchronet", Lines({"7", "Jane Doe", "SECRET", "Jane", "38400", "1", "60", "50700"}),
       DoorInf("Jane Doe", "1", "38400")},
      {"COM2, CR LF", Lines({"7", "Jane Doe", "SECRET", "Jane", "2400", "2"}, "\r\n"),
       DoorInf("Jane Doe", "2", "2400")},
      {"six-digit rate", Lines({"7", "J", "x", "x", "115200", "1"}), DoorInf("J", "1", "11520")},
      {"one line only", Lines({"7"}), DoorInf("", "", "")},
  };
  // clang-format on
  for (const Case& c : cases) {
    WriteFile("sfdoors.dat", c.file);
    ConvertSfDoors();
    EXPECT_EQ(Printable(ReadFile("door!.inf")), Printable(c.want)) << c.name;
  }
}

// door.sys with the given lines 1, 5 and 10.
std::string DoorSys(const std::string& line1, const std::string& rate,
                    const std::string& name, const std::string& end = "\n") {
  return Lines({line1, "38400", "8", "2", rate, "Y", "Y", "Y", "Y", name,
                "Anytown, USA"},
               end);
}

TEST_F(ConverterTest, DoorSys) {
  struct Case {
    const char* name;
    std::string file;
    std::string want;
  };
  // clang-format off
  const Case cases[] = {
      {"COM1: LF", DoorSys("COM1:", "38400", "Jane Doe"), DoorInf("Jane Doe", "1", "38400")},
      {"COM1 without colon", DoorSys("COM1", "38400", "Jane Doe"), DoorInf("Jane Doe", "1", "38400")},
      {"COM2: CR LF", DoorSys("COM2:", "2400", "Jane Doe", "\r\n"), DoorInf("Jane Doe", "2", "2400")},
      {"COM0: is local", DoorSys("COM0:", "38400", "J"), DoorInf("J", "0", "38400")},
      {"COM0:STDIO", DoorSys("COM0:STDIO", "38400", "J"), DoorInf("J", "0", "38400")},
      {"line 1 too short", DoorSys("CO", "38400", "J"), DoorInf("J", "", "38400")},
      {"six-digit rate", DoorSys("COM1:", "115200", "J"), DoorInf("J", "1", "11520")},
      {"rate Y of the original layout", DoorSys("COM1:", "Y", "J"), DoorInf("J", "1", "Y")},
      {"nine lines", Lines({"COM1:", "38400", "8", "2", "38400"}), DoorInf("", "1", "38400")},
      {"empty file", "", DoorInf("", "", "")},
  };
  // clang-format on
  for (const Case& c : cases) {
    WriteFile("door.sys", c.file);
    ConvertDoorSys();
    EXPECT_EQ(Printable(ReadFile("door!.inf")), Printable(c.want)) << c.name;
  }
}

TEST_F(ConverterTest, DoorSysOfFiftyTwoLinesInUpperCaseName) {
  // Synchronet's native "GAP (extended)" file, LF only, named DOOR.SYS.
  // clang-format off
  WriteFile("DOOR.SYS",
            Lines({"COM1:", "38400", "8", "2", "38400", "Y", "Y", "Y", "Y",
                   "Jane Doe", "Anytown, USA", "555-555-1212", "555-555-1212",
                   "SECRET", "50", "12", "09/14/26", "3600", "60", "GR", "24",
                   "N", std::string(26, ' '), "0", "01/01/70", "7", "Z", "0",
                   "0", "0", "0", "03/15/80", "/sbbs/node2/", "/sbbs/data/",
                   "The Sysop", "Jane", "00:00", "Y", "N", "Y", "15", "0",
                   "09/14/26", "14:05", "13:30", "100", "0", "0", "0", "", "0",
                   "3"}));
  // clang-format on
  ConvertDoorSys();
  EXPECT_EQ(Printable(ReadFile("door!.inf")),
            Printable(DoorInf("Jane Doe", "1", "38400")));
}

TEST_F(ConverterTest, Door32SysAsEachBbsWritesIt) {
  for (const Door32Fixture& f : kDoor32Fixtures) {
    SCOPED_TRACE(f.bbs);
    fake::Reset();
    WriteFile(f.name, f.bytes);
    ConvertDoor32Sys();
    EXPECT_EQ(Printable(ReadFile("door!.inf")), Printable(f.door_info));
    EXPECT_EQ(fake::DropFileHandle(), f.handle);
    // The fixtures bring their own file names. Where names differ only in case, both files can
    // exist side by side on a case-sensitive file system, and a leftover could be read in place of
    // the next fixture's file.
    std::remove(f.name);
  }
}

// The file names no port, so the converter derives it from the rate: "0" for a rate of 0 or an
// empty one, otherwise "1". A real name of nothing but blanks counts as empty and gives way to the
// alias. A handle that is not wholly a number becomes -1, and the rows "x0" and "00" keep that
// apart from a genuine handle of 0. A bare CR ends a line here.
TEST_F(ConverterTest, Door32Sys) {
  struct Case {
    const char* name;
    std::string file;
    std::string want;
    int handle;
  };
  // clang-format off
  const Case cases[] = {
      {"real name", Lines({"2", "5", "38400", "BBS", "7", "Jane Doe", "jane"}), DoorInf("Jane Doe", "1", "38400"), 5},
      {"the alias where the real name is empty", Lines({"2", "5", "38400", "BBS", "7", "", "jane"}), DoorInf("jane", "1", "38400"), 5},
      {"the alias where the real name is blanks", Lines({"2", "5", "38400", "BBS", "7", "   ", "jane"}), DoorInf("jane", "1", "38400"), 5},
      {"neither", Lines({"2", "5", "38400", "BBS", "7", "", ""}), DoorInf("", "1", "38400"), 5},
      {"CR only", Lines({"2", "5", "2400", "BBS", "7", "Jane Doe"}, "\r"), DoorInf("Jane Doe", "1", "2400"), 5},
      {"rate 0 is local", Lines({"0", "0", "0", "BBS", "7", "Jane Doe"}), DoorInf("Jane Doe", "0", "0"), 0},
      {"no rate is local", Lines({"0", "-1", "", "BBS", "7", "Jane Doe"}), DoorInf("Jane Doe", "0", ""), -1},
      {"six-digit rate", Lines({"2", "-1", "115200", "BBS", "7", "J"}), DoorInf("J", "1", "11520"), -1},
      {"a handle that is no number", Lines({"2", "x5", "38400", "BBS", "7", "J"}), DoorInf("J", "1", "38400"), -1},
      {"a handle of x0", Lines({"2", "x0", "38400", "BBS", "7", "J"}), DoorInf("J", "1", "38400"), -1},
      {"an empty handle", Lines({"2", "", "38400", "BBS", "7", "J"}), DoorInf("J", "1", "38400"), -1},
      {"a handle of 0", Lines({"2", "00", "38400", "BBS", "7", "J"}), DoorInf("J", "1", "38400"), 0},
      {"three lines", Lines({"2", "7", "38400"}), DoorInf("", "1", "38400"), 7},
      {"empty file", "", DoorInf("", "0", ""), -1},
  };
  // clang-format on
  for (const Case& c : cases) {
    // The handle is kept by the fake platform, not in door!.inf. Several rows in a row expect the
    // same value, so one left from the row before could hide a converter that handed over nothing.
    fake::Reset();
    WriteFile("door32.sys", c.file);
    ConvertDoor32Sys();
    EXPECT_EQ(Printable(ReadFile("door!.inf")), Printable(c.want)) << c.name;
    EXPECT_EQ(fake::DropFileHandle(), c.handle) << c.name;
  }
}

TEST_F(ConverterTest, TimeLeftFromDoorSysAndDoor32Sys) {
  struct Case {
    const char* name;
    std::string line18;  // door.sys: seconds
    std::string line19;  // door.sys: minutes
    std::int32_t seconds;
  };
  // clang-format off
  const Case door_sys[] = {
      {"seconds",                         "3600",  "60",   3600},
      {"WWIV's minute short",             "3540",  "59",   3540},
      {"no seconds: the minutes",         "0",     "60",   3600},
      {"seconds that are no number",      "x",     "2",    120},
      {"Synchronet's limit",              "32767", "546",  32767},
      {"ENiGMA's constants",              "15360", "256",  15360},
      {"a day",                           "86400", "1440", 86400},
      {"more than a day in both",         "86401", "1441", 0},
      {"0 in both",                       "0",     "0",    0},
      {"negative",                        "-60",   "-1",   0},
      {"absurd",                          "99999", "99999", 0},
      {"empty",                           "",      "",     0},
  };
  // clang-format on
  for (const Case& c : door_sys) {
    // DoorInfo is a global that outlives a conversion. Starting from a fresh record keeps one
    // row's time from passing as the next row's result, above all in the rows that expect 0.
    DoorInfo = DoorInfoRecord{};
    std::vector<std::string> lines = {"COM1:", "38400", "8", "2", "38400",
                                      "Y",     "Y",     "Y", "Y", "Jane Doe"};
    for (int line = 11; line <= 17; ++line) lines.push_back("x");
    lines.push_back(c.line18);
    lines.push_back(c.line19);
    WriteFile("door.sys", Lines(lines));
    ConvertDoorSys();
    EXPECT_EQ(DoorInfo.TimeLeft, c.seconds) << c.name;
    // The time travels in DoorInfo alone; door!.inf keeps its three lines whatever the time fields
    // hold. TakeDoorInfo later sets only the name, port, rate and local flag, so the time survives
    // reading the file back.
    EXPECT_EQ(Printable(ReadFile("door!.inf")),
              Printable(DoorInf("Jane Doe", "1", "38400")))
        << c.name;
  }
  // This describes the last row of the table, whose two fields are empty, so a row added after it
  // changes the expected text. The fields are quoted as they stood in the file, not as parsed.
  EXPECT_EQ(DoorInfo.TimeLeftField, "line 18 \"\", line 19 \"\" of door.sys");
  // A file of ten lines has no time.
  DoorInfo = DoorInfoRecord{};
  WriteFile("door.sys", DoorSys("COM1:", "38400", "Jane Doe"));
  ConvertDoorSys();
  EXPECT_EQ(DoorInfo.TimeLeft, 0);
  std::remove("door.sys");

  struct Door32Case {
    std::string line9;  // minutes
    std::int32_t seconds;
  };
  // Only minutes exist here, with the same limit of a day: 1440 * 60 is exactly 86400 and is
  // accepted, 1441 gives 86460 and counts as no time. Text that is no number gives 0.
  const Door32Case door32_sys[] = {
      {"60", 3600}, {"546", 32760}, {"1440", 86400}, {"1441", 0},
      {"0", 0},     {"-1", 0},      {"", 0},         {"sixty", 0}};
  for (const Door32Case& c : door32_sys) {
    DoorInfo = DoorInfoRecord{};
    WriteFile("DOOR32.SYS", Lines({"2", "5", "38400", "BBS", "7", "Jane Doe",
                                   "Jane", "50", c.line9, "1", "2"}));
    ConvertDoor32Sys();
    EXPECT_EQ(DoorInfo.TimeLeft, c.seconds) << c.line9;
  }
  // As with door.sys, the text comes from the last row, "sixty". The file is named in the
  // upper-case spelling it was found under, not the spelling the converter is documented with.
  EXPECT_EQ(DoorInfo.TimeLeftField, "line 9 \"sixty\" of DOOR32.SYS");
  EXPECT_EQ(DoorInfo.DropFile, "DOOR32.SYS");
}

// A 144-byte pcboard.sys record: blank-padded, baud code at offset 13, name
// at offset 84, port at offset 125.
std::string PcBoard(const std::string& code, const std::string& name, char port,
                    char pad = ' ') {
  // Each replace overwrites as many bytes as it inserts, so the record stays 144 bytes long and
  // the later offsets hold. A name may have at most 25 characters, filling offsets 84 to 108.
  std::string record(144, pad);
  record.replace(0, 11, "-1 0 0 0 -1");
  record.replace(13, code.size(), code);
  record.replace(84, name.size(), name);
  record[125] = port;
  return record;
}

// The name is passed on at its full width of 25 with its padding, blank or NUL. The two-character
// code must match exactly: "Lo" gives rate 0, while "LO" and "Te" go through unchanged. Reading
// stops at a CR or an end-of-file mark, and fields beyond that point are cut or empty; an LF does
// not stop it.
TEST_F(ConverterTest, PcBoardSys) {
  struct Case {
    const char* name;
    std::string file;
    std::string want;
  };
  const std::string jane25 = "Jane Doe" + std::string(17, ' ');
  // The count constructor is needed for the NULs: a string literal would end at the first one, and
  // the expected name would lose its padding.
  const std::string jane25_nul = "JANE DOE" + std::string(17, '\0');
  std::string cr_before_port = PcBoard("38", "Jane Doe", '1');
  // Offset 110 lies after the name's last byte, 108, and before the port at 125, so the name
  // survives whole and only the port is lost.
  cr_before_port[110] = '\r';
  std::string mark_in_name = PcBoard("38", "Jane Doe", '1');
  // The name starts at offset 84, so offset 90 is its seventh character, the "o" of "Doe", and
  // "Jane D" is what remains.
  mark_in_name[90] = 26;
  std::string lf_in_binary = PcBoard("38", "Jane Doe", '1');
  lf_in_binary[60] = '\n';
  // clang-format off
  const Case cases[] = {
      {"38400, blank padded", PcBoard("38", "Jane Doe", '1'), DoorInf(jane25, "1", "38400")},
      {"COM2 at 2400", PcBoard("24", "Jane Doe", '2'), DoorInf(jane25, "2", "2400")},
      {"NUL padded, kept", PcBoard("38", "JANE DOE", '1', '\0'), DoorInf(jane25_nul, "1", "38400")},
      {"Lo is local", PcBoard("Lo", "J", '1'), DoorInf("J" + std::string(24, ' '), "1", "0")},
      {"LO unchanged", PcBoard("LO", "J", '1'), DoorInf("J" + std::string(24, ' '), "1", "LO")},
      {"30", PcBoard("30", "J", '1'), DoorInf("J" + std::string(24, ' '), "1", "300")},
      {"12", PcBoard("12", "J", '1'), DoorInf("J" + std::string(24, ' '), "1", "1200")},
      {"48", PcBoard("48", "J", '1'), DoorInf("J" + std::string(24, ' '), "1", "4800")},
      {"19", PcBoard("19", "J", '1'), DoorInf("J" + std::string(24, ' '), "1", "19200")},
      {"57", PcBoard("57", "J", '1'), DoorInf("J" + std::string(24, ' '), "1", "57600")},
      {"96", PcBoard("96", "J", '1'), DoorInf("J" + std::string(24, ' '), "1", "9600")},
      {"Te unchanged", PcBoard("Te", "J", '1'), DoorInf("J" + std::string(24, ' '), "1", "Te")},
      {"CR before the port", cr_before_port, DoorInf(jane25, "", "38400")},
      {"end-of-file mark in the name", mark_in_name, DoorInf("Jane D", "", "38400")},
      {"LF is an ordinary byte", lf_in_binary, DoorInf(jane25, "1", "38400")},
      {"record of 14 bytes", std::string("-1 0 0 0 -1YA3"), DoorInf("", "", "3")},
      {"empty file", "", DoorInf("", "", "")},
  };
  // clang-format on
  for (const Case& c : cases) {
    WriteFile("pcboard.sys", c.file);
    ConvertPcBoardSys();
    EXPECT_EQ(Printable(ReadFile("door!.inf")), Printable(c.want)) << c.name;
  }
}

TEST_F(ConverterTest, ADoorInfoFileBeingWrittenIsNeverSeenHalfWritten) {
  // Nodes that share a directory write it at the same moment: a reader sees
  // one whole file or another, never an empty or a cut one.
  const std::string jane = DoorInf("Jane Doe", "1", "38400");
  const std::string joe = DoorInf("Joe", "2", "2400");
  // A complete file has to exist before the fork, or the parent's first reads could find none and
  // count as torn.
  WriteDoorInfoFile("Jane Doe", "1", "38400");
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  // The child leaves through _exit, which skips exit handlers and the flushing of inherited stdio
  // buffers, so it neither reports test results nor cleans up the directory the parent is still
  // using.
  if (writer == 0) {
    for (int i = 0; i < 500; ++i) {
      // The last pass, i = 499, is odd and writes Jane Doe, which the final comparison after the
      // loop relies on. Changing the count to an odd number would leave Joe's file instead.
      if (i % 2 == 0) {
        WriteDoorInfoFile("Joe", "2", "2400");
      } else {
        WriteDoorInfoFile("Jane Doe", "1", "38400");
      }
    }
    ::_exit(0);
  }
  int torn = 0;
  for (int i = 0; i < 500; ++i) {
    const std::string seen = ReadFile("door!.inf");
    // Anything but one of the two complete texts counts, an empty reading included. Counting gives
    // one result at the end instead of up to 500 failures.
    if (seen != jane && seen != joe) ++torn;
  }
  int status = 0;
  // Waiting first means no write is in progress when the file is read for the last time, and the
  // status shows that the child got through its whole loop.
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(ReadFile("door!.inf"), jane);
}

TEST_F(ConverterTest, MissingDropFileIsAFatalErrorWithTheConvertersCode) {
  struct Case {
    void (*convert)();
    const char* code;
  };
  const Case cases[] = {{ConvertCallInfo, "04"},
                        {ConvertSfDoors, "001"},
                        {ConvertDoorSys, "002"},
                        {ConvertPcBoardSys, "003"},
                        {ConvertDoor32Sys, "004"}};
  fake::SetNow({1995, 3, 7, 14, 5});
  std::string want_log;
  const char* const names[] = {"callinfo.bbs", "sfdoors.dat", "door.sys",
                               "pcboard.sys", "door32.sys"};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    fake::Reset();
    // The reset comes before each conversion, so the clock is set again after it; the log line
    // carries this time, 14:05 becoming "2:05 pm".
    fake::SetNow({1995, 3, 7, 14, 5});
    EXPECT_EQ(EXIT_CODE_OF(c.convert()), 1) << c.code;
    want_log += std::string("* ERROR ") + c.code +
                " occurred on 03/07/1995 at 2:05 pm\r\n";
    // The sysop log names the file beside the line.
    EXPECT_EQ(fake::SysopCause(), std::string("drop file ") + names[i] +
                                      " not found in /bbs/node1 (ERROR " +
                                      c.code + ")");
  }
  // The five errors are appended to one error.log, so want_log grows with the loop and is compared
  // once, in table order.
  EXPECT_EQ(ReadFile("error.log"), want_log);
  // A converter that finds no drop file ends the program before it writes door!.inf, so nothing of
  // a caller is left behind.
  EXPECT_EQ(ReadFile("door!.inf"), "");
}

}  // namespace
