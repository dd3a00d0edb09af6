// SPDX-License-Identifier: MIT
#include "texts/text_store.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/ems.h"
#include "platform/fake/ems_fake.h"
#include "tests/support/door_fixture.h"
#include "tests/support/screens.h"
#include "texts/text_store_format.h"

namespace {

namespace fs = std::filesystem;

// 86 small modules and a large one, paper 83, of the given size.
std::vector<std::string> Modules(std::size_t largest = 40001,
                                 std::string_view tag = "") {
  std::vector<std::string> modules;
  for (int i = 0; i < kTextStoreModules; ++i)
    modules.push_back("Module " + std::to_string(i) + std::string(tag) +
                      "\r\n");
  // The CR LF counts in the size, so the module is exactly largest bytes long: 39999 x's and two
  // more make 40001. largest must be at least 2, or the unsigned subtraction wraps.
  modules[83] = std::string(largest - 2, 'x') + "\r\n";
  return modules;
}

// The start-up lines up to the outcome of the expanded-memory copy.
const std::string kOpened =
    "\r\n\r\nInitializing Overlay -OK!\r\n"
    "Checking for EMS(40016 bytes required!)";

// The program's directory is bin, apart from the current one, and PATH starts empty, so a store
// written as plain vosk11d.ovr is found through the current directory alone until a test changes
// the paths.
class TextStoreTest : public DoorFileTest {
 protected:
  void SetUp() override {
    DoorFileTest::SetUp();
    fake::SetSelfPath(directory_ + "/bin/vosk11d");
    fake::SetPathVariable("");
    for (const char* sub : {"bin", "path1", "path2"})
      fs::create_directory(directory_ + "/" + sub);
  }

  // The tag goes into the small modules, so the text of a loaded one tells which of several store
  // files it came from: with the tag bin, module 1 reads "Module 1bin".
  std::string Store(std::string_view tag = "") {
    return TextStoreEncode(Modules(40001, tag));
  }
};

TEST_F(TextStoreTest, RoundTripGivesBackEveryModuleFromExpandedMemory) {
  const std::vector<std::string> modules = Modules();
  WriteFile("vosk11d.ovr", TextStoreEncode(modules));
  TextStoreInit();
  EXPECT_EQ(Printable(fake::LocalScreen()), Printable(kOpened + " -OK!"));
  for (int i = 0; i < kTextStoreModules; ++i)
    EXPECT_EQ(TextStoreLoadModule(i), modules[static_cast<std::size_t>(i)])
        << i;
}

TEST_F(TextStoreTest, RoundTripWithoutExpandedMemoryReadsTheFile) {
  fake::SetEmsInstalled(false);
  const std::vector<std::string> modules = Modules();
  WriteFile("vosk11d.ovr", TextStoreEncode(modules));
  TextStoreInit();
  // Backwards, so that a read which merely carried on from the end of the last module, without
  // seeking to the offset in the index, would give the wrong bytes.
  for (int i = kTextStoreModules - 1; i >= 0; --i)
    EXPECT_EQ(TextStoreLoadModule(i), modules[static_cast<std::size_t>(i)])
        << i;
}

TEST_F(TextStoreTest, ModuleMemoryIsTheLargestModuleInWhole16ByteUnits) {
  struct Case {
    std::size_t largest;
    const char* want;
  };
  // Sizes round up to a multiple of 16: 1000 is 62.5 units and takes 63, or 1008 bytes; 1008 stays
  // as it is; 1009 takes 64 units, or 1024 bytes. The last case is kTextStoreModuleLimit itself,
  // which the decoder still accepts.
  const Case cases[] = {
      {1000, "Checking for EMS(1008 bytes required!)"},
      {1008, "Checking for EMS(1008 bytes required!)"},
      {1009, "Checking for EMS(1024 bytes required!)"},
      {60128, "Checking for EMS(60128 bytes required!)"},
      {1 << 20, "Checking for EMS(1048576 bytes required!)"},
  };
  for (const Case& c : cases) {
    fake::Reset();
    WriteFile("vosk11d.ovr", TextStoreEncode(Modules(c.largest)));
    TextStoreInit();
    EXPECT_NE(fake::LocalScreen().find(c.want), std::string::npos)
        << c.largest << ": " << Printable(fake::LocalScreen());
  }
}

// The junk cases show that the search ends at the first file that opens, valid or not: a store
// further along is not tried, and the exit code is 2.
TEST_F(TextStoreTest, SearchTakesTheFirstFileThatOpens) {
  struct Case {
    const char* name;
    std::vector<std::string> valid;  // where a store lies, tagged by place
    std::vector<std::string> junk;   // where a file of the name holds junk
    std::string self_path;           // relative to the test directory
    std::string path;                // PATH, "@" standing for the directory
    std::string taken;               // the place whose store is used
    int exit_code;                   // -1: returns
  };
  // clang-format off
  const Case cases[] = {
    {"current directory first", {"", "bin"}, {}, "bin/vosk11d", "", "", -1},
    {"name matched without case", {"VOSK11D.OVR", "bin"}, {}, "bin/vosk11d", "", "VOSK11D.OVR", -1},
    {"beside the program", {"bin", "path1"}, {}, "bin/vosk11d", "@/path1", "bin", -1},
    {"PATH entry without final slash", {"path1", "path2"}, {}, "bin/vosk11d", "@/path1:@/path2/", "path1", -1},
    {"PATH entry with final slash", {"path2"}, {}, "bin/vosk11d", "@/path1:@/path2/", "path2", -1},
    {"empty PATH entries skipped", {"path2"}, {}, "bin/vosk11d", "::@/path2:", "path2", -1},
    {"unknown own path", {"path1"}, {}, "", "@/path1", "path1", -1},
    {"junk here, store beside program", {"bin"}, {""}, "bin/vosk11d", "", "", 2},
    {"junk beside program, store on PATH", {"path1"}, {"bin"}, "bin/vosk11d", "@/path1", "", 2},
    {"junk on PATH before a store", {"path2"}, {"path1"}, "bin/vosk11d", "@/path1:@/path2", "", 2},
    {"nowhere", {}, {}, "bin/vosk11d", "@/path1:@/path2", "", 1},
  };
  // clang-format on
  for (const Case& c : cases) {
    fake::Reset();
    for (const char* place : {"", "bin/", "path1/", "path2/"})
      fs::remove(directory_ + "/" + place + "vosk11d.ovr");
    fs::remove(directory_ + "/VOSK11D.OVR");
    // Maps a place to its file: "" gives vosk11d.ovr, "bin" gives bin/vosk11d.ovr, and a place
    // with a dot, such as VOSK11D.OVR, is already a file name.
    auto file_of = [](const std::string& place) {
      return place.empty()                          ? std::string("vosk11d.ovr")
             : place.find('.') != std::string::npos ? place
                                                    : place + "/vosk11d.ovr";
    };
    for (const std::string& place : c.valid)
      WriteFile(file_of(place), Store(place));
    for (const std::string& place : c.junk)
      WriteFile(file_of(place),
                "This is not the store you are looking for.\r\n");
    fake::SetSelfPath(c.self_path.empty() ? ""
                                          : directory_ + "/" + c.self_path);
    std::string path = c.path;
    for (std::size_t at; (at = path.find('@')) != std::string::npos;)
      path.replace(at, 1, directory_);
    fake::SetPathVariable(path);

    EXPECT_EQ(EXIT_CODE_OF(TextStoreInit()), c.exit_code) << c.name;
    if (c.exit_code == -1) {
      EXPECT_EQ(TextStoreLoadModule(1), "Module 1" + c.taken + "\r\n")
          << c.name;
    }
  }
}

// Each store is added at a place searched earlier than the one before, so every TextStoreOpen here
// must search afresh and change its answer: nothing, then bin, then the current directory.
TEST_F(TextStoreTest, TheFindingNamesTheFileTakenOrEveryPlaceTried) {
  fake::SetPathVariable(directory_ + "/path1:" + directory_ + "/path2");
  TextStoreFinding finding = TextStoreOpen();
  EXPECT_EQ(finding.outcome, TextStoreFinding::kNotFound);
  EXPECT_EQ(finding.path, "");
  // The current directory goes by the name /bbs/node1 here, though its files lie in directory_.
  // The program's directory keeps its final slash; PATH entries stand as PATH gives them.
  EXPECT_EQ(finding.looked_in, "/bbs/node1, " + directory_ + "/bin/, " +
                                   directory_ + "/path1, " + directory_ +
                                   "/path2");
  WriteFile("bin/vosk11d.ovr", Store("bin"));
  finding = TextStoreOpen();
  EXPECT_EQ(finding.outcome, TextStoreFinding::kOpen);
  EXPECT_EQ(finding.path, directory_ + "/bin/vosk11d.ovr");
  WriteFile("vosk11d.ovr", Store());
  finding = TextStoreOpen();
  EXPECT_EQ(finding.outcome, TextStoreFinding::kOpen);
  EXPECT_EQ(finding.path, "/bbs/node1/vosk11d.ovr");
  TextStoreReset();
}

// On POSIX a directory can be opened for reading, so a successful open alone does not prove a
// file. Taken as the store, it would end the search before bin is reached.
TEST_F(TextStoreTest, DirectoryOfTheNameIsPassedOver) {
  fs::create_directory(directory_ + "/vosk11d.ovr");
  WriteFile("bin/vosk11d.ovr", Store("bin"));
  TextStoreInit();
  EXPECT_EQ(TextStoreLoadModule(1), "Module 1bin\r\n");
}

TEST_F(TextStoreTest, NoFileAnywhereHaltsWithExitCode1) {
  fake::SetPathVariable(directory_ + "/path1:" + directory_ + "/path2");
  EXPECT_EQ(EXIT_CODE_OF(TextStoreInit()), 1);
  EXPECT_EQ(Printable(fake::LocalScreen()), Printable(kStoreNotFound));
}

TEST_F(TextStoreTest, FileWithoutAValidStoreHaltsWithExitCode2) {
  const std::string good = Store();
  auto with = [&good](std::size_t at, std::string_view bytes) {
    std::string store = good;
    store.replace(at, bytes.size(), bytes);
    return store;
  };
  struct Case {
    const char* name;
    std::string file;
  };
  // The module count \125 is octal for 85, one short. Offset \14 is 12, inside the index, which
  // ends at 1044. The 4 GiB case makes offset 0xFFFFFFF0 and length 32: in 32 bits their sum would
  // wrap to 16 and seem to fit the file, so the decoder adds in 64. That literal ends at its first
  // zero byte and replaces five bytes; the rest of the length is zero already.
  const Case cases[] = {
      {"text", "Federalist Papers\r\n"},
      {"empty", ""},
      {"signature", with(0, "VOSKTEXX")},
      {"version", with(8, std::string("\2\0", 2))},
      {"module count", with(10, std::string("\125\0", 2))},
      {"cut inside the index", good.substr(0, 500)},
      {"cut inside the last module", good.substr(0, good.size() - 1)},
      {"module inside the index", with(12, std::string("\14\0\0\0", 4))},
      {"offset and length past 4 GiB", with(12, "\360\377\377\377\040\0\0\0")},
      {"a module longer than 1 MiB", TextStoreEncode(Modules((1 << 20) + 1))},
  };
  for (const Case& c : cases) {
    fake::Reset();
    WriteFile("vosk11d.ovr", c.file);
    EXPECT_EQ(EXIT_CODE_OF(TextStoreInit()), 2) << c.name;
    EXPECT_EQ(Printable(fake::LocalScreen()), Printable(kStoreRefused))
        << c.name;
  }
}

TEST_F(TextStoreTest, ExpandedMemoryOutcomes) {
  const std::string store = Store();
  // The store takes three pages.
  ASSERT_GT(store.size(), 2 * platform::kEmsPageSize);
  // The store is 41970 bytes: 1044 up to the end of the index, 40001 for paper 83 and 925 for the
  // other 85 modules. With EMS pages of 16384 bytes, two (32768) are too few and three (49152) are
  // enough.
  ASSERT_LE(store.size(), 3 * platform::kEmsPageSize);
  struct Case {
    const char* name;
    std::function<void()> manager;
    const char* outcome;
    std::size_t pages_held;
  };
  // In each failing case start-up still returns and no pages stay held, so pages taken before a
  // copy failed must have been given back.
  const Case cases[] = {
      {"no manager", [] { fake::SetEmsInstalled(false); },
       " -EMS Driver Not Installed!", 0},
      {"page frame error", [] { fake::EmsPageFrameFails(); },
       " -Not Enough EMS Memory!", 0},
      {"two pages free", [] { fake::SetEmsFreePages(2); },
       " -Not Enough EMS Memory!", 0},
      {"copy fails at the second page", [] { fake::EmsCopyInFailsAfter(1); },
       " -Overlay File I/O Error!", 0},
      {"copy fails at once", [] { fake::EmsCopyInFailsAfter(0); },
       " -Overlay File I/O Error!", 0},
      {"three pages free", [] { fake::SetEmsFreePages(3); }, " -OK!", 3},
  };
  for (const Case& c : cases) {
    fake::Reset();
    c.manager();
    WriteFile("vosk11d.ovr", store);
    TextStoreInit();
    EXPECT_EQ(Printable(fake::LocalScreen()), Printable(kOpened + c.outcome))
        << c.name;
    EXPECT_EQ(fake::EmsPagesInUse(), c.pages_held) << c.name;
    EXPECT_EQ(TextStoreLoadModule(7), "Module 7\r\n") << c.name;

    // Only a copy in expanded memory survives the file losing its modules.
    fs::resize_file(directory_ + "/vosk11d.ovr", kTextStoreIndexEnd);
    const bool from_ems = c.pages_held > 0;
    // Module 7 was also the last one loaded, so error 209 shows that a repeated call goes back to
    // the file instead of reusing the module memory.
    EXPECT_EQ(EXIT_CODE_OF(TextStoreLoadModule(7)), from_ems ? -1 : 209)
        << c.name;
  }
}

TEST_F(TextStoreTest, DamagedModuleIsError209WhenCalledNotBefore) {
  for (const bool ems : {true, false}) {
    fake::Reset();
    fake::SetEmsInstalled(ems);
    std::string store = Store();
    const std::string module5 = "Module 5\r\n";
    // Turns the u of module 5 into U (0x75 to 0x55). Its length and offset still agree with the
    // index, so only the CRC-32 can tell. The CR LF in the search text keeps it from matching
    // modules 50 to 59.
    store[store.find(module5) + 3] ^= 0x20;
    WriteFile("vosk11d.ovr", store);
    TextStoreInit();
    EXPECT_EQ(fake::LocalScreen().find("Runtime error"), std::string::npos);
    EXPECT_EQ(TextStoreLoadModule(4), "Module 4\r\n");
    EXPECT_EQ(TextStoreLoadModule(6), "Module 6\r\n");
    const std::size_t before = fake::LocalScreen().size();
    EXPECT_EQ(EXIT_CODE_OF(TextStoreLoadModule(5)), 209) << ems;
    EXPECT_EQ(Printable(fake::LocalScreen().substr(before)),
              Printable("Runtime error 209\r\n"));
  }
}

TEST_F(TextStoreTest, StoreCutShortAfterStartIsError209ForTheLostModules) {
  // With expanded memory, the copy made at start-up would hide the cut.
  fake::SetEmsInstalled(false);
  const std::string store = Store();
  WriteFile("vosk11d.ovr", store);
  TextStoreInit();
  // Cuts after "Modu": module 49 ends right where 50 begins and is whole, 50 keeps 4 of its 11
  // bytes, and 85 lies wholly past the end.
  fs::resize_file(directory_ + "/vosk11d.ovr", store.find("Module 50\r\n") + 4);
  EXPECT_EQ(TextStoreLoadModule(49), "Module 49\r\n");
  EXPECT_EQ(EXIT_CODE_OF(TextStoreLoadModule(50)), 209);
  EXPECT_EQ(EXIT_CODE_OF(TextStoreLoadModule(85)), 209);
}

TEST_F(TextStoreTest, FailedCopyOutOfExpandedMemoryIsError209) {
  WriteFile("vosk11d.ovr", Store());
  TextStoreInit();
  // The first copy out works and the second fails. The same module is asked for twice, so the
  // second call must copy again, and it ends in error 209 although the file still holds the
  // module.
  fake::EmsCopyOutFailsAfter(1);
  EXPECT_EQ(TextStoreLoadModule(1), "Module 1\r\n");
  EXPECT_EQ(EXIT_CODE_OF(TextStoreLoadModule(1)), 209);
}

TEST_F(TextStoreTest, NoStoreOrNoSuchModuleIsError209) {
  EXPECT_EQ(EXIT_CODE_OF(TextStoreLoadModule(0)), 209);
  WriteFile("vosk11d.ovr", Store());
  TextStoreInit();
  // 86 is the module count, one past the last module. The load of 85 below shows that the bound is
  // exact and that a refused call leaves the store open.
  EXPECT_EQ(EXIT_CODE_OF(TextStoreLoadModule(86)), 209);
  EXPECT_EQ(EXIT_CODE_OF(TextStoreLoadModule(-1)), 209);
  EXPECT_EQ(TextStoreLoadModule(85), "Module 85\r\n");
}

}  // namespace
