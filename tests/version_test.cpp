// SPDX-License-Identifier: MIT
// The release where it is written down apart from the build's own version
// (control/version.h, made from CMakeLists.txt): the screens a caller sees
// keep a literal copy of it, and the Debian changelog's newest entry, which
// versions the package, names it too.

#include "control/version.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/screens.h"

namespace {

TEST(VersionTest, TheBannerAndTheUsageScreenNameTheRelease) {
  const std::string line =
      std::string("\r\nVosk v") + kVersion + " Interface Program\r\n";
  EXPECT_NE(kBanner.find(line), std::string::npos) << kVersion;
  EXPECT_NE(("\r\n" + kUsageScreen).find(line), std::string::npos) << kVersion;
}

TEST(VersionTest, TheDebianChangelogsNewestEntryIsTheRelease) {
  std::ifstream changelog(std::string(VOSK_SOURCE_DIR) + "/debian/changelog");
  std::string first;
  ASSERT_TRUE(std::getline(changelog, first));
  EXPECT_TRUE(first.starts_with(std::string("vosk11d (") + kVersion + ") "))
      << first;
}

}  // namespace
