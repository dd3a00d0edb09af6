// SPDX-License-Identifier: MIT
// The built door finding its text store as a sysop installs it: beside the
// program, in the directory it is started in, or along PATH.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/printable.h"

namespace {

namespace fs = std::filesystem;

const std::string kStoreOpened =
    "\r\n\r\nInitializing Overlay -OK!\r\n"
    "Checking for EMS(34768 bytes required!) -OK!";

// Starts the door with no keyword: after the text store it shows the usage
// screen, so a found store ends with exit code 1 after a key.
Child Start(const std::string& door, const TempDir& directory,
            const std::string& path) {
  ChildOptions options;
  options.directory = directory.path();
  options.environment.push_back("PATH=" + path);
  WithoutPortMap(&options);
  return Child::Spawn({door}, options);
}

TEST(TextStoreStartTest, StoreBesideTheProgramOrOnPathIsFound) {
  TempDir bin;
  const std::string door = InstallDoor(VOSK_BINARY, bin);
  TempDir elsewhere;
  TempDir path_dir;

  // Started in its own directory, then from another one.
  for (const TempDir* cwd : {&bin, &elsewhere}) {
    Child child = Start(door, *cwd, "/nonexistent");
    ASSERT_TRUE(child.WaitFor("[Press Any Key To Continue]"))
        << Printable(child.Output());
    EXPECT_TRUE(child.Output().starts_with(kStoreOpened))
        << Printable(child.Output());
    child.Type("x");
    EXPECT_EQ(child.Wait(), 1);
  }

  // Only along PATH, in an entry written without a final slash.
  fs::rename(bin.File("vosk11d.ovr"), path_dir.File("vosk11d.ovr"));
  Child child = Start(door, elsewhere, "/nonexistent:" + path_dir.path());
  ASSERT_TRUE(child.WaitFor("[Press Any Key To Continue]"))
      << Printable(child.Output());
  EXPECT_TRUE(child.Output().starts_with(kStoreOpened))
      << Printable(child.Output());
  child.Type("x");
  EXPECT_EQ(child.Wait(), 1);
}

TEST(TextStoreStartTest, JunkUnderTheNameEndsWithTwoThoughAStoreLiesFurther) {
  TempDir bin;
  const std::string door = InstallDoor(VOSK_BINARY, bin);
  TempDir run;
  run.Write("VOSK11D.OVR", "PUBLIUS\r\n");
  Child child = Start(door, run, "/nonexistent");
  EXPECT_EQ(child.Wait(), 2);
  EXPECT_EQ(Printable(child.Output()),
            Printable("\r\n\r\nInitializing Overlay"
                      " -Overlay Manager Error! Halting Program."));
}

TEST(TextStoreStartTest, NoStoreAnywhereEndsWithOneBeforeTheKeywordIsLookedAt) {
  TempDir bin;
  const std::string door = InstallDoor(VOSK_BINARY, bin);
  fs::remove(bin.File("vosk11d.ovr"));
  TempDir empty;
  Child child = Start(door, bin, empty.path() + ":" + empty.path() + "/");
  EXPECT_EQ(child.Wait(), 1);
  EXPECT_EQ(Printable(child.Output()),
            Printable("\r\n\r\nInitializing Overlay"
                      " -Overlay Not Found! Halting Program."));
}

}  // namespace
