// SPDX-License-Identifier: MIT
#include "control/integrity.h"

#include <optional>
#include <string>
#include <vector>

#include "control/integrity_stamp.h"
#include "tests/support/door_fixture.h"
#include "tests/support/stamped_program.h"

namespace {

using IntegrityTest = DoorFileTest;
using namespace stamped_program;

// FindStamp starts the covered range where the 64-byte ELF header ends, and ComputeStamp cuts the
// stamp out of it: 156 bytes before and 28 after make 184, written b8 00 00 00 because the file is
// little-endian.
TEST_F(IntegrityTest, TheStampCoversTheLoadedBytesButTheFileHeaderAndItself) {
  const std::string file = Stamped(true);
  // CRC-32 of bytes 64 to 219 and 228 to 255 of the file, then their number:
  // 184.
  EXPECT_EQ(file.substr(kStampAt, kStampSize),
            std::string("\x1b\x1c\xcb\x8e\xb8\x00\x00\x00", 8));
}

TEST_F(IntegrityTest, AStampAcrossTheStartOfASegmentIsLeftOutOfItToo) {
  for (const bool wide : {true, false}) {
    // The loaded segment starts four bytes into the stamp, at 224.
    std::string file = Unstamped(wide);
    const std::size_t load = wide ? 64 : 52;
    Put(file, load + (wide ? 8 : 4), kStampAt + 4, wide ? 8 : 4);
    // The size shrinks with the later start, so that the segment still ends at kLoaded: 224 + 32 =
    // 256. ComputeStamp's part before the stamp is then empty, and the part after it starts at
    // 228, not 224.
    Put(file, load + (wide ? 32 : 16), kLoaded - (kStampAt + 4), wide ? 8 : 4);
    const std::optional<std::string> stamped = WithStamp(file);
    ASSERT_TRUE(stamped) << wide;
    // CRC-32 of bytes 228 to 255, then their number: 28.
    EXPECT_EQ(stamped->substr(kStampAt, kStampSize),
              std::string("\x0c\x69\x9d\xed\x1c\x00\x00\x00", 8))
        << wide;
    EXPECT_TRUE(IntegrityStampValid(StampReader(*stamped))) << wide;
    // The segment takes in the stamp's last four bytes, which hold the count. If they were
    // covered, the first stamping would change what the second one sums.
    EXPECT_EQ(WithStamp(*stamped), stamped) << wide;
  }
}

TEST_F(IntegrityTest, ASizeOfFourGiBOrMoreReadsToTheFilesEndOnEveryMachine) {
  // As a damaged 64-bit file's headers may give it; a 32-bit door read 2.
  const std::string file = "0123456789";
  // Cut to the file's end first, the size becomes 9; narrowed to 32 bits first, it would become 2
  // and give "12".
  EXPECT_EQ(StampReader(file)(1, (std::uint64_t{1} << 32) + 2), "123456789");
}

TEST_F(IntegrityTest, WhatStrippingChangesPassesInEitherClass) {
  for (const bool wide : {true, false}) {
    const std::string file = Stamped(wide);
    std::string new_section_table = file;
    Put(new_section_table, wide ? 40 : 32, 0x99, wide ? 8 : 4);
    std::string other_symbols = file;
    // The last byte lies past kLoaded, outside the loaded segment.
    other_symbols.back() ^= 1;
    const std::string cases[] = {file, file.substr(0, kLoaded),
                                 new_section_table, other_symbols};
    for (const std::string& c : cases) {
      fake::Reset();
      WriteFile("vosk11d", c);
      fake::SetSelfPath(directory_ + "/vosk11d");
      EXPECT_EQ(EXIT_CODE_OF(IntegritySelfCheck()), -1) << wide;
      EXPECT_EQ(fake::LocalScreen(), "");
    }
  }
}

TEST_F(IntegrityTest, DamagedUnstampedOrMissingFileWarnsAndEndsWithZero) {
  const std::string file = Stamped(false);
  struct Case {
    const char* name;
    std::string file;
  };
  // Each of these files opens, so a failed check gives kDamaged, not kNotChecked. That holds for
  // the empty one too, where there is nothing to map, and for the one with only the ELF magic,
  // which FindStamp turns down for being under 52 bytes.
  std::vector<Case> cases = {{"a bit of code changed", file},
                             {"a bit of data changed", file},
                             {"a program header changed", file},
                             {"the stamp changed", file},
                             {"cut in the loaded bytes", file.substr(0, 250)},
                             {"never stamped", Unstamped(false)},
                             {"no ELF file", "\177ELF program bytes"},
                             {"empty", ""}};
  cases[0].file[150] ^= 1;
  cases[1].file[240] ^= 1;
  // Byte 100 is itself covered, so the check fails whether or not FindStamp still finds the note
  // by the changed size.
  cases[2].file[52 + 32 + 16] ^= 1;  // the note segment's size
  cases[3].file[kStampAt] ^= 1;
  for (const Case& c : cases) {
    fake::Reset();
    WriteFile("vosk11d", c.file);
    fake::SetSelfPath(directory_ + "/vosk11d");
    EXPECT_EQ(EXIT_CODE_OF(IntegritySelfCheck()), 0) << c.name;
    EXPECT_EQ(fake::LocalScreen(),
              "Warning: the program file " + directory_ +
                  "/vosk11d is damaged (its checksum does not "
                  "match).\r\n"
                  "Install a fresh copy before running this door.\r\n")
        << c.name;
  }
}

TEST_F(IntegrityTest, AFileThatCannotBeReadIsNotCheckedAndTheDoorGoesOn) {
  // No path found for it (no /proc), or a file that cannot be opened: a
  // check that cannot be made is no damaged program.
  struct Case {
    const char* name;
    std::string self_path;
  };
  const Case cases[] = {{"no path", ""}, {"missing", directory_ + "/missing"}};
  for (const Case& c : cases) {
    fake::Reset();
    fake::SetSelfPath(c.self_path);
    EXPECT_EQ(EXIT_CODE_OF(IntegritySelfCheck()), -1) << c.name;
    // IntegrityCheck puts the bare name in place of an empty path, but keeps a path that it could
    // not open.
    const std::string name = c.self_path.empty() ? "vosk11d" : c.self_path;
    EXPECT_EQ(fake::LocalScreen(),
              "Note: the program file " + name +
                  " cannot be read; it is not checked.\r\n")
        << c.name;
    // RunDoor makes this check before it sets up the port, so the note is for the local screen
    // alone.
    EXPECT_EQ(fake::CallerReceived(), "");
  }
}

}  // namespace
