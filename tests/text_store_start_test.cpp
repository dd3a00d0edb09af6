// SPDX-License-Identifier: MIT
// The built door finding its text store as a sysop installs it: beside the
// program, in the directory it is started in, or along PATH.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/printable.h"
#include "tests/support/screens.h"
#include "tests/support/visit.h"

namespace {

namespace fs = std::filesystem;

// Starts the door with no keyword: after the text store it shows the usage
// screen, so a found store ends with exit code 1 after a key.
Child Start(const DoorNode& door, const TempDir& directory,
            const std::string& path) {
  ChildOptions options;
  options.directory = directory.path();
  options.environment.push_back("PATH=" + path);
  return door.Start({}, options);
}

TEST(TextStoreStartTest, StoreBesideTheProgramOrOnPathIsFound) {
  DoorNode bin;
  TempDir elsewhere;
  TempDir path_dir;
  struct Case {
    const char* what;
    const TempDir* directory;
    bool store_on_path;  // moved there, from then on
  };
  const Case cases[] = {
      {"started in its own directory", &bin, false},
      {"started from another one", &elsewhere, false},
      {"only along PATH, in an entry without a final slash", &elsewhere, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.store_on_path)
      fs::rename(bin.File("vosk11d.ovr"), path_dir.File("vosk11d.ovr"));
    Child child = Start(bin, *c.directory,
                        c.store_on_path ? "/nonexistent:" + path_dir.path()
                                        : std::string("/nonexistent"));
    EXPECT_TRUE(child.WaitFor(kPressAnyKeyMarker)) << Printable(child.Output());
    EXPECT_TRUE(child.Output().starts_with(kStoreOpened))
        << Printable(child.Output());
    child.Type("x");
    EXPECT_EQ(child.Wait(), 1);
  }
}

TEST(TextStoreStartTest, JunkUnderTheNameEndsWithTwoThoughAStoreLiesFurther) {
  DoorNode bin;
  TempDir run;
  run.Write("VOSK11D.OVR", "PUBLIUS\r\n");
  Child child = Start(bin, run, "/nonexistent");
  EXPECT_EQ(child.Wait(), 2);
  // The end puts the sysop's cursor on a line of its own.
  EXPECT_EQ(Printable(child.Output()),
            Printable(std::string(kStoreRefused) + "\r\n"));
}

TEST(TextStoreStartTest, NoStoreAnywhereEndsWithOneBeforeTheKeywordIsLookedAt) {
  DoorNode bin;
  fs::remove(bin.File("vosk11d.ovr"));
  TempDir empty;
  Child child = Start(bin, bin, empty.path() + ":" + empty.path() + "/");
  EXPECT_EQ(child.Wait(), 1);
  EXPECT_EQ(Printable(child.Output()),
            Printable(std::string(kStoreNotFound) + "\r\n"));
}

}  // namespace
