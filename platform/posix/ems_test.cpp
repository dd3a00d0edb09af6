// SPDX-License-Identifier: MIT
#include "platform/ems.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix/ems.h"

namespace {

// Checks expanded memory through the platform calls, counting in pages of 16384 bytes against a
// pool of 2048. Allocations outlive a test body, so everything is released before and after each
// test, and the exact counts start from an empty pool. The tests can therefore leave handles
// unfreed, even when a failed ASSERT returns early.
class EmsTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::posix::EmsReleaseAll(); }
  void TearDown() override { platform::posix::EmsReleaseAll(); }
};

TEST_F(EmsTest, AlwaysInstalledWithAPageFrame) {
  EXPECT_TRUE(platform::EmsInstalled());
  std::uint16_t segment = 0;
  EXPECT_TRUE(platform::EmsPageFrame(&segment));
  EXPECT_NE(segment, 0);
}

TEST_F(EmsTest, RoomFor2048PagesAndNoMore) {
  const platform::EmsHandle first = platform::EmsAllocate(2000);
  ASSERT_TRUE(first.IsValid());
  EXPECT_FALSE(platform::EmsAllocate(49).IsValid());
  // 2000 + 48 is exactly 2048, so this also shows that the refused 49 took no pages.
  const platform::EmsHandle second = platform::EmsAllocate(48);
  ASSERT_TRUE(second.IsValid());
  EXPECT_NE(first.id, second.id);
  EXPECT_FALSE(platform::EmsAllocate(1).IsValid());
  EXPECT_FALSE(platform::EmsAllocate(0).IsValid());
  platform::EmsFree(second);
  EXPECT_TRUE(platform::EmsAllocate(48).IsValid());
}

TEST_F(EmsTest, ReleaseAllGivesBackEveryPage) {
  ASSERT_TRUE(platform::EmsAllocate(1024).IsValid());
  ASSERT_TRUE(platform::EmsAllocate(1024).IsValid());
  EXPECT_FALSE(platform::EmsAllocate(1).IsValid());
  platform::posix::EmsReleaseAll();
  // One handle can span the whole pool, which fits only if both halves came back.
  EXPECT_TRUE(platform::EmsAllocate(2048).IsValid());
}

TEST_F(EmsTest, CopiesInAndOutAcrossPages) {
  const platform::EmsHandle handle = platform::EmsAllocate(3);
  ASSERT_TRUE(handle.IsValid());
  std::string bytes;
  for (int i = 0; i < 20000; ++i) bytes.push_back(static_cast<char>(i * 7));
  // Bytes 16000 to 35999 touch all three pages: 384 in the first, 16384 in the second, 3232 in the
  // third.
  ASSERT_TRUE(platform::EmsCopyIn(handle, 16000, bytes.data(), bytes.size()));
  std::string back(bytes.size(), '\0');
  ASSERT_TRUE(platform::EmsCopyOut(handle, 16000, back.data(), back.size()));
  EXPECT_EQ(back, bytes);
}

TEST_F(EmsTest, CopiesOutsideTheHandlesPagesAreRefused) {
  const platform::EmsHandle handle = platform::EmsAllocate(1);
  ASSERT_TRUE(handle.IsValid());
  char buffer[16] = {};
  // 16368 + 16 ends exactly at the page's end; one byte later is refused.
  EXPECT_TRUE(platform::EmsCopyOut(handle, 16384 - 16, buffer, 16));
  EXPECT_FALSE(platform::EmsCopyOut(handle, 16384 - 15, buffer, 16));
  // The offset is checked even when there is nothing to copy.
  EXPECT_FALSE(platform::EmsCopyIn(handle, 16385, buffer, 0));
  EXPECT_FALSE(platform::EmsCopyIn(platform::EmsHandle{}, 0, buffer, 1));
  platform::EmsFree(handle);
  EXPECT_FALSE(platform::EmsCopyOut(handle, 0, buffer, 1));
}

}  // namespace
