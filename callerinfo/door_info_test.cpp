// SPDX-License-Identifier: MIT
#include "callerinfo/door_info.h"

#include <filesystem>
#include <string>
#include <vector>

#include "callerinfo/converters.h"
#include "platform/system.h"
#include "tests/support/door_fixture.h"
#include "tests/support/screens.h"

namespace {

// Takes a command-line keyword through its drop-file converter, door!.inf and the global DoorInfo,
// using files each test writes and a faked console and caller. Load sets up the command line and
// runs the whole chain. Other tests enter halfway, writing door!.inf themselves and calling
// ReadDoorInfoFile, or filling DoorInfo by hand and asking DropFileAccount. DoorInfo outlives a
// single call, so loops that look at its fields directly put a blank record there first. An exit
// code of -1 means that the call returned and the program was not ended.
class LoadDoorInfoTest : public DoorFileTest {
 protected:
  // Runs LoadDoorInfo with the arguments after the program's name.
  int Load(const std::vector<const char*>& arguments) {
    // Stands for the program's own name, so that the first entry of arguments becomes argument 1,
    // where the keyword is looked for.
    std::vector<const char*> argv = {"vosk11d"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    platform::SetCommandLine(static_cast<int>(argv.size()), argv.data());
    return EXIT_CODE_OF(LoadDoorInfo());
  }
};

// Longer words are cut to four letters, so WILDCAT and wildcat.exe both count as WILD. Shorter
// ones are not completed: PCB fails, and a separate argument 4 is not joined to it. A leading
// blank counts as a letter, which makes " WILD" start with " WIL".
TEST_F(LoadDoorInfoTest, KeywordsAreTheirFirstFourLettersInAnyCase) {
  struct Case {
    std::vector<const char*> arguments;
    bool wild;  // runs the callinfo.bbs converter; otherwise the usage screen
  };
  const Case cases[] = {
      {{"WILD"}, true},    {{"wild"}, true},        {{"Wild"}, true},
      {{"WILDCAT"}, true}, {{"wildcat.exe"}, true}, {{"WILD", "x"}, true},
      {{"PCB"}, false},    {{"PCB", "4"}, false},   {{}, false},
      {{""}, false},       {{" WILD"}, false},      {{"WIL"}, false},
  };
  for (const Case& c : cases) {
    // Clears the screen text and keys of the case before, which could otherwise pass for this
    // one's usage screen.
    fake::Reset();
    // A key for the usage screen; the WILD cases get it too and must return without showing that
    // screen.
    fake::TypeKeys(" ");
    WriteFile("callinfo.bbs", "Jane Doe\n");
    const int code = Load(c.arguments);
    // The screen text is looked at as well as the exit code, because a door info file that cannot
    // be opened also ends with code 1.
    const bool usage =
        fake::LocalScreen().find("Valid command line entries are:") !=
        std::string::npos;
    EXPECT_EQ(usage, !c.wild)
        << (c.arguments.empty() ? "none" : c.arguments[0]);
    EXPECT_EQ(code, c.wild ? -1 : 1);
  }
}

TEST_F(LoadDoorInfoTest, Dr32ReadsDoor32SysWhereDoor32IsDoor) {
  // Only four letters count: DOOR32 is DOOR, and DR32 names DOOR32.SYS.
  WriteFile("DOOR.SYS", "COM1:\n38400\n8\n2\n2400\nY\nY\nY\nY\nAnn\n");
  // The two files differ in name and rate, so door!.inf shows which one was read: Ann at 2400 or
  // Jane Doe at 38400. The port comes out as 1 although this file begins with 2 and 5.
  WriteFile("DOOR32.SYS", "2\n5\n38400\nBBS\n7\nJane Doe\nJane\n");
  struct Case {
    const char* keyword;
    const char* door_info;
  };
  const Case cases[] = {
      {"DR32", "Jane Doe\r\n1\r\n38400\r\n"},
      {"dr32", "Jane Doe\r\n1\r\n38400\r\n"},
      {"Dr32.exe", "Jane Doe\r\n1\r\n38400\r\n"},
      {"DOOR32", "Ann\r\n1\r\n2400\r\n"},
  };
  for (const Case& c : cases) {
    fake::Reset();
    EXPECT_EQ(Load({c.keyword}), -1) << c.keyword;
    EXPECT_EQ(Printable(ReadFile("door!.inf")), Printable(c.door_info))
        << c.keyword;
  }
}

// An age of 119 s is still given in seconds, while 120 s becomes 2 min, 7200 s 2 h and 172800 s 2
// days. A negative age is a file dated ahead of the clock, and it gets no warning. The name in
// front is DropFile as stored; the one in brackets stays door.sys whatever the case of the first.
TEST_F(LoadDoorInfoTest, DropFileAccountForTheStartLine) {
  const char* argv[] = {"vosk11d", "DOOR"};
  platform::SetCommandLine(2, argv);
  struct Case {
    long long age;
    std::string file;
    std::uint8_t port;
    std::uint16_t baud;
    std::string account;
  };
  const std::string gave = ": caller \"J\", COM1, 2400 baud, remote";
  // Expected from 601 s on. Whole minutes are printed, so 600 and 601 both read as 10 min, and the
  // warning must therefore depend on the seconds.
  const std::string stale =
      "; DOOR.SYS is older than ten minutes: it may be an earlier caller's "
      "(is the BBS writing another drop-file type, or into another "
      "directory?)";
  // clang-format off
  const Case cases[] = {
      {0,      "DOOR.SYS", 1, 2400, ": read DOOR.SYS (door.sys), 0 s old" + gave},
      {119,    "DOOR.SYS", 1, 2400, ": read DOOR.SYS (door.sys), 119 s old" + gave},
      {120,    "DOOR.SYS", 1, 2400, ": read DOOR.SYS (door.sys), 2 min old" + gave},
      {600,    "DOOR.SYS", 1, 2400, ": read DOOR.SYS (door.sys), 10 min old" + gave},
      {601,    "DOOR.SYS", 1, 2400, ": read DOOR.SYS (door.sys), 10 min old" + gave + stale},
      {7200,   "DOOR.SYS", 1, 2400, ": read DOOR.SYS (door.sys), 2 h old" + gave + stale},
      {172800, "DOOR.SYS", 1, 2400, ": read DOOR.SYS (door.sys), 2 days old" + gave + stale},
      {-30,    "DOOR.SYS", 1, 2400, ": read DOOR.SYS (door.sys), dated 30 s ahead of the clock" + gave},
      {5,      "door.sys", 0, 2400, ": read door.sys (door.sys), 5 s old: caller \"J\", no port, 2400 baud, local"},
      {0,      "",         0, 0,    ": no drop file: caller \"J\", no port, no rate, local"},
  };
  // clang-format on
  for (const Case& c : cases) {
    DoorInfo = DoorInfoRecord{};
    DoorInfo.UserName = "J";
    DoorInfo.DropFile = c.file;
    DoorInfo.DropFileAge = c.age;
    DoorInfo.Port = c.port;
    DoorInfo.Baud = c.baud;
    // Worked out here by the same rule as in ReadDoorInfoFile, since no door info file is read in
    // this test.
    DoorInfo.LocalMode = c.port == 0 || c.baud == 0;
    EXPECT_EQ(DropFileAccount(), c.account) << c.age;
  }
}

// An unknown keyword stops before any conversion: the screen appears locally after one clear, the
// caller is sent nothing, and door!.inf has no content.
TEST_F(LoadDoorInfoTest, UsageScreen) {
  fake::TypeKeys("x");
  EXPECT_EQ(Load({"PCB"}), 1);
  EXPECT_EQ(fake::LocalClears(), 1);
  EXPECT_EQ(fake::CallerReceived(), "");
  EXPECT_EQ(ReadFile("door!.inf"), "");
  EXPECT_EQ(Printable(fake::LocalScreen()), Printable(kUsageScreen));
}

// The port is reduced to a byte, so 256 becomes 0 and means local mode, while 257 becomes 1. The
// rate field takes five characters, which turns 115200 into 11520. A number followed by a blank
// counts as 0. With lone LFs the whole file is the name, leaving no port or rate line.
TEST_F(LoadDoorInfoTest, DoorInfoFileFields) {
  struct Case {
    const char* name;
    std::string file;
    std::string user;
    std::uint8_t port;
    std::uint16_t baud;
    bool local;
  };
  // clang-format off
  const Case cases[] = {
      {"remote", "Jane Doe\r\n2\r\n2400\r\n", "Jane Doe", 2, 2400, false},
      {"57600 is unsigned", "J\r\n1\r\n57600\r\n", "J", 1, 57600, false},
      {"port 0", "J\r\n0\r\n2400\r\n", "J", 0, 2400, true},
      {"baud 0", "J\r\n2\r\n0\r\n", "J", 2, 0, true},
      {"port 256 keeps its low 8 bits", "J\r\n256\r\n2400\r\n", "J", 0, 2400, true},
      {"port 257", "J\r\n257\r\n2400\r\n", "J", 1, 2400, false},
      {"a six-digit baud loses its last digit", "J\r\n1\r\n115200\r\n", "J", 1, 11520, false},
      {"a blank after the port is no number", "J\r\n1 \r\n2400\r\n", "J", 0, 2400, true},
      {"one line only", "Jane Doe\r\n", "Jane Doe", 0, 0, true},
      {"a lone LF is part of the line", "Jane Doe\n2\n38400\n",
       "Jane Doe\n2\n38400\n", 0, 0, true},
      {"a lone CR ends a line", "J\r1\r2400\r", "J", 1, 2400, false},
      {"name cut at 255", std::string(300, 'n') + "\r\n1\r\n2400\r\n",
       std::string(255, 'n'), 1, 2400, false},
      {"lines after the third ignored", "J\r\n1\r\n2400\r\nx\r\n", "J", 1, 2400, false},
      {"empty file", "", "", 0, 0, true},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Without a blank record, a port or rate from the previous case could hide a field that was
    // not set.
    DoorInfo = DoorInfoRecord{};
    WriteFile("door!.inf", c.file);
    ReadDoorInfoFile();
    EXPECT_EQ(DoorInfo.UserName, c.user) << c.name;
    EXPECT_EQ(DoorInfo.Port, c.port) << c.name;
    EXPECT_EQ(DoorInfo.Baud, c.baud) << c.name;
    EXPECT_EQ(DoorInfo.LocalMode, c.local) << c.name;
  }
  // Holds for all the cases together: odd or short content is accepted without a word on the
  // screen.
  EXPECT_TRUE(fake::LocalScreen().empty());
}

// Relies on no door!.inf having been written yet in this test.
TEST_F(LoadDoorInfoTest, MissingDoorInfoFileEndsSilently) {
  EXPECT_EQ(EXIT_CODE_OF(ReadDoorInfoFile()), 1);
  EXPECT_TRUE(fake::LocalScreen().empty());
}

TEST_F(LoadDoorInfoTest, StrangeDoorInfoFilesAreReadByTheRules) {
  // All byte values in rising order: the CR at 13 comes before the mark at 26, so the name is the
  // 13 bytes from 0 to 12. The expected text needs its length spelled out because it begins with a
  // NUL.
  std::string binary;
  for (int byte = 0; byte < 256; ++byte)
    binary.push_back(static_cast<char>(byte));
  struct Case {
    const char* name;
    std::string file;
    std::string user;
  };
  // The first line, up to its CR (13), cut at 255 characters; a byte 26
  // ends the file. No port or rate comes out of any: local mode.
  const Case cases[] = {
      {"binary", binary + binary,
       std::string("\0\1\2\3\4\5\6\7\b\t\n\v\f", 13)},
      {"NUL bytes", std::string(4096, '\0'), std::string(255, '\0')},
      {"one 10 MB line", std::string(10 << 20, 'x'), std::string(255, 'x')},
      {"an end-of-file mark first", "\032J\r\n1\r\n2400\r\n", ""},
  };
  for (const Case& c : cases) {
    DoorInfo = DoorInfoRecord{};
    WriteFile("door!.inf", c.file);
    ReadDoorInfoFile();
    EXPECT_EQ(Printable(DoorInfo.UserName), Printable(c.user)) << c.name;
    EXPECT_TRUE(DoorInfo.LocalMode) << c.name;
  }
  // A directory in its place cannot be opened: the silent end.
  std::filesystem::remove("door!.inf");
  // The file left by the loop has to be gone by now, as a directory cannot be created under a name
  // already in use.
  std::filesystem::create_directory("door!.inf");
  EXPECT_EQ(EXIT_CODE_OF(ReadDoorInfoFile()), 1);
  EXPECT_TRUE(fake::LocalScreen().empty());
}

// The port comes from COM2: on the first line and the rate from the fifth line, 2400, not from the
// 38400 on the second. The name is on the tenth line.
TEST_F(LoadDoorInfoTest, ConvertsThenReadsBack) {
  WriteFile("DOOR.SYS", "COM2:\n38400\n8\n2\n2400\nY\nY\nY\nY\nJane Doe\n");
  EXPECT_EQ(Load({"door"}), -1);
  EXPECT_EQ(ReadFile("door!.inf"), "Jane Doe\r\n2\r\n2400\r\n");
  EXPECT_EQ(DoorInfo.UserName, "Jane Doe");
  EXPECT_EQ(DoorInfo.Port, 2);
  EXPECT_EQ(DoorInfo.Baud, 2400);
  EXPECT_FALSE(DoorInfo.LocalMode);
}

TEST_F(LoadDoorInfoTest, EveryNameComesBackAsWrittenWithItsPortAndRate) {
  // A PCBoard name field may hold LF bytes; none of them may end a line.
  const std::string names[] = {
      "Bob\n2\n57600\n",
      "Bob\n0\n",
      "\nBob",
      "\n",
      "",
      std::string(254, 'a') + "\n",
      std::string("\x01\x7f\xff Jane", 8),
  };
  for (const std::string& name : names) {
    DoorInfo = DoorInfoRecord{};
    // Were LF to end a line, the first name would read back as Bob with port 2 and rate 57600. The
    // fixed 1 and 2400 expose that. The name of 254 letters and an LF is exactly 255 characters,
    // the most that is read back.
    WriteDoorInfoFile(name, "1", "2400");
    ReadDoorInfoFile();
    EXPECT_EQ(Printable(DoorInfo.UserName), Printable(name));
    EXPECT_EQ(DoorInfo.Port, 1) << Printable(name);
    EXPECT_EQ(DoorInfo.Baud, 2400) << Printable(name);
    EXPECT_FALSE(DoorInfo.LocalMode) << Printable(name);
  }
}

TEST_F(LoadDoorInfoTest, APcBoardNameOfLineFeedsKeepsThePortOfTheDropFile) {
  // pcboard.sys: baud code at 14-15, the name at 85-109, the port at 126.
  std::string record(128, ' ');
  // String offsets count from 0 and record positions from 1, so offset 13 is position 14. The code
  // 57 has to come out as 57600.
  record.replace(13, 2, "57");
  // Twelve characters go into a field of 25, so the expected name ends with the 13 blanks left
  // over.
  record.replace(84, 12, "Bob\n2\n57600\n");
  record[125] = '1';
  WriteFile("pcboard.sys", record + "\r");
  EXPECT_EQ(Load({"PCB4"}), -1);
  EXPECT_EQ(DoorInfo.Port, 1);
  EXPECT_EQ(DoorInfo.Baud, 57600);
  EXPECT_EQ(Printable(DoorInfo.UserName),
            Printable("Bob\n2\n57600\n" + std::string(13, ' ')));
}

// The backspace removes the x, then Escape drops the whole of "Jane". In the second attempt DEL
// turns "Jane Do" into "Jane D", and "oe" completes it. The zeros written for port and rate are
// what make the visit local on reading back.
TEST_F(LoadDoorInfoTest, LocalNameTypedWithEditing) {
  fake::TypeKeys("Jx\bane\033Jane Do\177oe\r");
  EXPECT_EQ(Load({"LOCL"}), -1);
  EXPECT_EQ(ReadFile("door!.inf"), "Jane Doe\r\n0\r\n0\r\n");
  EXPECT_TRUE(DoorInfo.LocalMode);
  // Compares the start of the screen alone, because the echo of the typing follows the prompt.
  EXPECT_EQ(Printable(fake::LocalScreen().substr(0, kLocalNamePrompt.size())),
            Printable(kLocalNamePrompt));
}

// The last four letters are dropped and Enter still ends the input. This limit belongs to the
// typing, as door!.inf itself would carry 255 characters.
TEST_F(LoadDoorInfoTest, LocalNameTakesAtMost126Characters) {
  fake::TypeKeys(std::string(130, 'a') + "\r");
  EXPECT_EQ(Load({"LOCL"}), -1);
  EXPECT_EQ(DoorInfo.UserName, std::string(126, 'a'));
}

// The y after the LF must not reach the name.
TEST_F(LoadDoorInfoTest, LocalNameEndsAtALineFeedToo) {
  fake::TypeKeys("Jane Doe\ny");
  EXPECT_EQ(Load({"LOCL"}), -1);
  EXPECT_EQ(ReadFile("door!.inf"), "Jane Doe\r\n0\r\n0\r\n");
}

// The empty name still gets its own line; without it the port would be read as the name.
TEST_F(LoadDoorInfoTest, LocalEnterAtOnceGivesAnEmptyName) {
  fake::TypeKeys("\r");
  EXPECT_EQ(Load({"LOCL"}), -1);
  EXPECT_EQ(ReadFile("door!.inf"), "\r\n0\r\n0\r\n");
}

}  // namespace
