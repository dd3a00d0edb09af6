// SPDX-License-Identifier: MIT
#include "control/integrity.h"

#include <string>

#include "control/integrity_stamp.h"
#include "tests/support/door_fixture.h"

namespace {

using IntegrityTest = DoorFileTest;

TEST_F(IntegrityTest, StampedFilePasses) {
  const std::string program = "\177ELF program bytes";
  WriteFile("vosk11d", program + IntegrityStamp(program));
  fake::SetSelfPath(directory_ + "/vosk11d");
  EXPECT_EQ(EXIT_CODE_OF(IntegritySelfCheck()), -1);
  EXPECT_EQ(fake::LocalScreen(), "");
}

TEST_F(IntegrityTest, DamagedUnstampedOrMissingFileWarnsAndEndsWithZero) {
  const std::string program = "\177ELF program bytes";
  std::string damaged = program + IntegrityStamp(program);
  damaged[5] ^= 1;
  std::string restamped = program + IntegrityStamp(program);
  restamped += "appended";
  struct Case {
    const char* name;
    std::string file;
  };
  const Case cases[] = {{"one bit changed", damaged},
                        {"no stamp", program},
                        {"bytes after the stamp", restamped},
                        {"empty", ""}};
  for (const Case& c : cases) {
    fake::Reset();
    WriteFile("vosk11d", c.file);
    fake::SetSelfPath(directory_ + "/vosk11d");
    EXPECT_EQ(EXIT_CODE_OF(IntegritySelfCheck()), 0) << c.name;
    EXPECT_NE(fake::LocalScreen().find(directory_ + "/vosk11d"), std::string::npos)
        << c.name;
  }
  fake::Reset();
  fake::SetSelfPath(directory_ + "/missing");
  EXPECT_EQ(EXIT_CODE_OF(IntegritySelfCheck()), 0);
  EXPECT_EQ(fake::CallerReceived(), "");
}

}  // namespace
