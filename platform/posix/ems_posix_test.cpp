// SPDX-License-Identifier: MIT
#include "platform/posix/ems_posix.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/ems.h"
#include "platform/files.h"
#include "tests/support/child_process.h"

namespace {

// Bytes that differ from page to page and from their neighbours.
std::string Pattern(std::size_t size, int seed) {
  std::string bytes;
  // Without the i / 16384 term every page would hold the same bytes, since 16384 * 7 is a multiple
  // of 256. With seed 1, byte 0 is 1 and byte 16384 is 2, so a copy taken from the wrong page
  // shows up.
  for (std::size_t i = 0; i < size; ++i)
    bytes.push_back(static_cast<char>(i * 7 + i / 16384 + seed));
  return bytes;
}

// A refused or failed copy comes back as "-", which lets a test compare success and failure with
// the same EXPECT_EQ.
std::string CopiedOut(platform::EmsHandle handle, std::size_t offset,
                      std::size_t size) {
  std::string bytes(size, '\0');
  if (!platform::EmsCopyOut(handle, offset, bytes.data(), size)) return "-";
  return bytes;
}

// The manager is one static object for the whole process, so pages left by one test would shrink
// the room of the next. Releasing on both sides starts each test with all 2048 pages free.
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
  // 2000 + 49 is one page too many, while the 48 below fill the room exactly.
  EXPECT_FALSE(platform::EmsAllocate(49).IsValid());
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
  // Succeeds only if the count of pages in use went back to zero, as this takes the whole room.
  EXPECT_TRUE(platform::EmsAllocate(2048).IsValid());
}

TEST_F(EmsTest, CopiesInAndOutAcrossPages) {
  const platform::EmsHandle handle = platform::EmsAllocate(3);
  ASSERT_TRUE(handle.IsValid());
  std::string bytes;
  for (int i = 0; i < 20000; ++i) bytes.push_back(static_cast<char>(i * 7));
  // Bytes 16000 to 35999 cross both page borders, at 16384 and 32768.
  ASSERT_TRUE(platform::EmsCopyIn(handle, 16000, bytes.data(), bytes.size()));
  std::string back(bytes.size(), '\0');
  ASSERT_TRUE(platform::EmsCopyOut(handle, 16000, back.data(), back.size()));
  EXPECT_EQ(back, bytes);
}

TEST_F(EmsTest, CopiesOutsideTheHandlesPagesAreRefused) {
  const platform::EmsHandle handle = platform::EmsAllocate(1);
  ASSERT_TRUE(handle.IsValid());
  char buffer[16] = {};
  // 16368 + 16 ends exactly at the page's last byte; one byte further on, the copy is refused.
  EXPECT_TRUE(platform::EmsCopyOut(handle, 16384 - 16, buffer, 16));
  EXPECT_FALSE(platform::EmsCopyOut(handle, 16384 - 15, buffer, 16));
  // An offset past the end is refused even when nothing is to be copied.
  EXPECT_FALSE(platform::EmsCopyIn(handle, 16385, buffer, 0));
  EXPECT_FALSE(platform::EmsCopyIn(platform::EmsHandle{}, 0, buffer, 1));
  platform::EmsFree(handle);
  EXPECT_FALSE(platform::EmsCopyOut(handle, 0, buffer, 1));
}

// A file of 40000 bytes (three pages) loaded into expanded memory.
class LoadedFileTest : public EmsTest {
 protected:
  void SetUp() override {
    // Must come first: it releases all pages, and would take handle_ with them if it ran after the
    // allocation.
    EmsTest::SetUp();
    directory_.Write("store", file_bytes_);
    const platform::File file =
        platform::FileOpenRead(directory_.File("store"));
    handle_ = platform::EmsAllocate(3);
    ASSERT_TRUE(handle_.IsValid());
    ASSERT_TRUE(platform::EmsLoadFile(handle_, file, file_bytes_.size()));
    // The load kept a duplicate descriptor, so the copies in the tests still work after this
    // close.
    platform::FileClose(file);
  }

  TempDir directory_;
  const std::string file_bytes_ = Pattern(40000, 1);
  platform::EmsHandle handle_;
};

TEST_F(LoadedFileTest, CopiesOutAcrossPagesAndTheFileStaysAsItWas) {
  EXPECT_EQ(CopiedOut(handle_, 0, 40000), file_bytes_);
  EXPECT_EQ(CopiedOut(handle_, 16000, 20000), file_bytes_.substr(16000, 20000));
  // The pages past the file's bytes are there, and empty.
  EXPECT_EQ(CopiedOut(handle_, 40000, 8000), std::string(8000, '\0'));

  // What is copied in stays in expanded memory, not in the file.
  const std::string written = Pattern(5000, 2);
  // The first copy in brings all 40000 file bytes into memory and drops the descriptor, so the
  // copies below no longer read the file.
  ASSERT_TRUE(platform::EmsCopyIn(handle_, 15000, written.data(), 5000));
  EXPECT_EQ(CopiedOut(handle_, 15000, 5000), written);
  EXPECT_EQ(CopiedOut(handle_, 0, 15000), file_bytes_.substr(0, 15000));
  EXPECT_EQ(directory_.Read("store"), file_bytes_);
}

TEST_F(LoadedFileTest, FileReplacedByRenameStaysAsItWasLoaded) {
  directory_.Write("store.new", Pattern(1000, 3));
  // The rename gives the name to another file; the kept descriptor still refers to the old one.
  std::filesystem::rename(directory_.File("store.new"),
                          directory_.File("store"));
  EXPECT_EQ(CopiedOut(handle_, 0, 40000), file_bytes_);
}

TEST_F(LoadedFileTest, FileCutShortInPlaceFailsTheCopyOfWhatItLost) {
  // Truncating changes the very file the descriptor refers to, unlike a rename.
  ASSERT_EQ(::truncate(directory_.File("store").c_str(), 100), 0);
  EXPECT_EQ(CopiedOut(handle_, 0, 100), file_bytes_.substr(0, 100));
  EXPECT_EQ(CopiedOut(handle_, 20000, 100), "-");
  // The first 100 bytes can still be read, but a copy that gets only part of its bytes fails as a
  // whole.
  EXPECT_EQ(CopiedOut(handle_, 0, 40000), "-");
  // The program goes on as before: a second fault is caught as the first.
  EXPECT_EQ(CopiedOut(handle_, 30000, 1), "-");
}

TEST_F(EmsTest, LoadNeedsTheBytesAndTheRoom) {
  TempDir directory;
  directory.Write("store", Pattern(20000, 1));
  const platform::File file = platform::FileOpenRead(directory.File("store"));
  const platform::EmsHandle one_page = platform::EmsAllocate(1);
  const platform::EmsHandle two_pages = platform::EmsAllocate(2);
  EXPECT_FALSE(platform::EmsLoadFile(one_page, file, 20000));
  // Two pages have room for 20001 bytes, but the file is one byte short.
  EXPECT_FALSE(platform::EmsLoadFile(two_pages, file, 20001));
  EXPECT_FALSE(platform::EmsLoadFile(platform::EmsHandle{}, file, 100));
  EXPECT_TRUE(platform::EmsLoadFile(two_pages, file, 20000));
  platform::FileClose(file);
  EXPECT_FALSE(platform::EmsLoadFile(one_page, platform::File{}, 100));
}

}  // namespace
