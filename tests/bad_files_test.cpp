// SPDX-License-Identifier: MIT
// The built door on files no BBS should write and on a disk that fails: drop
// files that are empty, binary, full of NUL bytes, one 10 MB line, a
// directory, a named pipe or unreadable; a damaged text store; logs and a door
// info file that cannot be written. Each start ends the way the door ends for
// that case, never by a crash or a hang.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/printable.h"
#include "tests/support/screens.h"
#include "tests/support/visit.h"

namespace {

constexpr uid_t kNobody = 65534;

struct DropKind {
  const char* keyword;
  const char* file;
  const char* code;  // the fatal error when the file cannot be opened
};
// clang-format off
constexpr DropKind kDropKinds[] = {
    {"WILD", "callinfo.bbs", "04"},
    {"SPIT", "sfdoors.dat",  "001"},
    {"DOOR", "door.sys",     "002"},
    {"PCB4", "pcboard.sys",  "003"},
};
// clang-format on

// How a start is expected to end.
struct Outcome {
  enum Kind {
    kAnsiQuestion,  // it goes on in local mode to the ANSI question
    kFatalError,    // the fatal error line of `text`, exit code 1
    kExitWith,      // exit code `code` with `text` on the sysop's screen
  } kind;
  int code = 0;
  std::string text;
};

Outcome AnsiQuestion() {
  return {Outcome::kAnsiQuestion, 0, std::string(kAnsiRefusal)};
}
Outcome Fatal(const char* code) {
  return {Outcome::kFatalError, 1,
          std::string("* ERROR ") + code + " occurred on "};
}
Outcome RuntimeError(int number) {
  return {Outcome::kExitWith, number,
          "Runtime error " + std::to_string(number)};
}

// A file system of one 4 KiB block at path/disk, which the drop file, or the
// first log line, fills: a full disk that the door's writes really meet.
// It is mounted in a mount namespace of the test process's own (made at the
// first use; it needs root), so the doors it starts see it and nothing else
// does, and it goes when the test ends.
struct FullDisk {
  explicit FullDisk(const std::string& node) : path(node + "/disk") {
    static const bool own_namespace =
        ::unshare(CLONE_NEWNS) == 0 &&
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    std::filesystem::create_directory(path);
    mounted = own_namespace &&
              ::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=4k") == 0;
  }
  ~FullDisk() {
    if (mounted) ::umount2(path.c_str(), MNT_DETACH);
  }
  std::string path;
  bool mounted = false;
};

// One start of the door in a node directory of its own.
struct Start {
  std::string what;
  Outcome outcome;
  std::unique_ptr<DoorNode> node;
  std::unique_ptr<FullDisk> disk;  // where the door runs, when it has one
  std::unique_ptr<Child> door;
};

struct StartOptions {
  bool as_nobody = false;      // unprivileged, so that permissions count
  rlim_t file_size_limit = 0;  // 0: none
  rlim_t memory_limit = 0;     // of the address space (ulimit -v); 0: none
  // The door runs in node/disk, a full disk that holds a copy of the files
  // prepare wrote beside the door (root only).
  bool full_disk = false;
};

// Starts the door with keyword in node; prepare lays out the node's files
// after the door is installed.
Start StartDoor(std::string what, Outcome outcome, const char* keyword,
                const std::function<void(const TempDir&)>& prepare,
                StartOptions start = {}) {
  Start s{std::move(what), std::move(outcome), std::make_unique<DoorNode>(),
          nullptr, nullptr};
  if (start.as_nobody) ::chmod(s.node->path().c_str(), 0777);
  prepare(*s.node);
  ChildOptions options;
  if (start.full_disk) {
    s.disk = std::make_unique<FullDisk>(s.node->path());
    EXPECT_TRUE(s.disk->mounted)
        << "no file system of one block at " << s.disk->path;
    for (const auto& entry :
         std::filesystem::directory_iterator(s.node->path())) {
      const std::string name = entry.path().filename();
      if (entry.is_regular_file() && name != "vosk11d" && name != "vosk11d.ovr")
        std::filesystem::copy_file(entry.path(), s.disk->path + "/" + name);
    }
    options.directory = s.disk->path;
  }
  options.before_exec = [start] {
    if (start.file_size_limit != 0) {
      const rlimit limit{start.file_size_limit, start.file_size_limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
    }
    if (start.memory_limit != 0) {
      const rlimit limit{start.memory_limit, start.memory_limit};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) return false;
    }
    return !start.as_nobody ||
           (::setgid(kNobody) == 0 && ::setuid(kNobody) == 0);
  };
  s.door = std::make_unique<Child>(s.node->Start({keyword}, options));
  return s;
}

// Waits for each start's end and holds it against its outcome. The ones
// that reach the ANSI question are all answered first, so that their
// 3 seconds of farewell pass side by side.
void ExpectOutcomes(std::vector<Start>& starts) {
  for (Start& s : starts) {
    if (s.outcome.kind != Outcome::kAnsiQuestion) continue;
    SCOPED_TRACE(s.what);
    EXPECT_TRUE(s.door->WaitFor(kAnsiQuestionMarker, 10000))
        << Printable(s.door->Output());
    s.door->Type("N");
  }
  for (Start& s : starts) {
    SCOPED_TRACE(s.what);
    Child& door = *s.door;
    EXPECT_EQ(door.Wait(10000), s.outcome.code);
    EXPECT_NE(door.Output().find(s.outcome.text), std::string::npos)
        << Printable(door.Output());
  }
}

std::string Binary() {
  std::string bytes;
  for (int round = 0; round < 40; ++round)
    for (int byte = 0; byte < 256; ++byte)
      bytes.push_back(static_cast<char>(byte));
  return bytes;
}

bool Root() { return ::geteuid() == 0; }

TEST(BadFilesTest, StrangeDropFilesAreReadByTheRulesOrAreAFatalError) {
  // Every line of these gives an empty or non-numeric port or rate, so the
  // door goes on in local mode.
  struct Content {
    const char* what;
    std::string bytes;
  };
  const Content contents[] = {
      {"empty", ""},
      {"binary", Binary()},
      {"NUL bytes", std::string(4096, '\0')},
      {"one 10 MB line", std::string(10 << 20, 'A')},
  };
  std::vector<Start> starts;
  for (const DropKind& kind : kDropKinds) {
    for (const Content& content : contents) {
      const std::string bytes = content.bytes;
      const std::string file = kind.file;
      starts.push_back(StartDoor(
          std::string(kind.file) + ": " + content.what, AnsiQuestion(),
          kind.keyword,
          [bytes, file](const TempDir& node) { node.Write(file, bytes); }));
    }
    const std::string file = kind.file;
    starts.push_back(
        StartDoor(std::string(kind.file) + ": a directory", Fatal(kind.code),
                  kind.keyword, [file](const TempDir& node) {
                    std::filesystem::create_directory(node.File(file));
                  }));
    starts.push_back(StartDoor(std::string(kind.file) + ": a named pipe",
                               Fatal(kind.code), kind.keyword,
                               [file](const TempDir& node) {
                                 ::mkfifo(node.File(file).c_str(), 0644);
                               }));
    // A device reads for ever (/dev/zero) or never (a terminal): no file.
    starts.push_back(StartDoor(
        std::string(kind.file) + ": a device", Fatal(kind.code), kind.keyword,
        [file](const TempDir& node) {
          std::filesystem::create_symlink("/dev/zero", node.File(file));
        }));
    if (Root()) {
      starts.push_back(StartDoor(std::string(kind.file) + ": unreadable",
                                 Fatal(kind.code), kind.keyword,
                                 [file](const TempDir& node) {
                                   node.Write(file, "COM1:\r\n");
                                   ::chmod(node.File(file).c_str(), 0);
                                 },
                                 {.as_nobody = true}));
    }
  }
  ExpectOutcomes(starts);
}

TEST(BadFilesTest, ASignalEndsTheDoorWhileItReadsAHugeDropFile) {
  // 2 GiB with no line end, sparse: the door reads it to its end, and takes
  // far longer than a BBS waits after its SIGTERM.
  Start s = StartDoor(
      "a 2 GiB door.sys", {Outcome::kExitWith, 1, ""}, "DOOR",
      [](const TempDir& node) {
        node.Write("door.sys", "");
        ASSERT_EQ(::truncate(node.File("door.sys").c_str(), off_t{2} << 30), 0);
      });
  ::usleep(300000);  // under way in the drop file
  ASSERT_TRUE(s.door->Running());
  const auto signalled = std::chrono::steady_clock::now();
  ::kill(s.door->pid(), SIGTERM);
  EXPECT_EQ(s.door->Wait(5000), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - signalled,
            std::chrono::seconds(1));
  EXPECT_FALSE(s.node->Exists("door!.inf"));
}

TEST(BadFilesTest, ADoorInfoFileThatCannotBeWrittenIsTheStandardStop) {
  const auto door_sys = [](const TempDir& node) {
    node.Write("door.sys", "COM0:\r\n\r\n\r\n\r\n0\r\n\r\n\r\n\r\n\r\nJim\r\n");
  };
  std::vector<Start> starts;
  starts.push_back(StartDoor("door!.inf is a directory", RuntimeError(5),
                             "DOOR", [&](const TempDir& node) {
                               door_sys(node);
                               std::filesystem::create_directory(
                                   node.File("door!.inf"));
                             }));
  starts.push_back(StartDoor("a file size limit", RuntimeError(101), "DOOR",
                             door_sys, {.file_size_limit = 8}));
  // Through a link it would write elsewhere: the link is refused, and what
  // it points to is left as it was.
  starts.push_back(StartDoor("door!.inf a symbolic link", RuntimeError(5),
                             "DOOR", [&](const TempDir& node) {
                               door_sys(node);
                               node.Write("elsewhere", "kept\r\n");
                               std::filesystem::create_symlink(
                                   "elsewhere", node.File("door!.inf"));
                             }));
  starts.push_back(StartDoor(
      "door!.inf a device", RuntimeError(5), "DOOR", [&](const TempDir& node) {
        door_sys(node);
        std::filesystem::create_symlink("/dev/full", node.File("door!.inf"));
      }));
  if (Root()) {
    starts.push_back(StartDoor("door!.inf on a full disk", RuntimeError(101),
                               "DOOR", door_sys, {.full_disk = true}));
    starts.push_back(StartDoor("door!.inf read-only", RuntimeError(5), "DOOR",
                               [&](const TempDir& node) {
                                 door_sys(node);
                                 node.Write("door!.inf", "old\r\n");
                                 ::chmod(node.File("door!.inf").c_str(), 0444);
                               },
                               {.as_nobody = true}));
    // Written, but it cannot be read back: the silent end with 1.
    starts.push_back(StartDoor("door!.inf write-only",
                               {Outcome::kExitWith, 1, ""}, "DOOR",
                               [&](const TempDir& node) {
                                 door_sys(node);
                                 node.Write("door!.inf", "old\r\n");
                                 ::chmod(node.File("door!.inf").c_str(), 0222);
                               },
                               {.as_nobody = true}));
    starts.push_back(StartDoor("the directory read-only", RuntimeError(5),
                               "DOOR",
                               [&](const TempDir& node) {
                                 door_sys(node);
                                 ::chmod(node.path().c_str(), 0555);
                               },
                               {.as_nobody = true}));
  }
  ExpectOutcomes(starts);
  for (Start& s : starts) {
    SCOPED_TRACE(s.what);
    if (s.what == "door!.inf write-only") {
      EXPECT_EQ(s.node->Read("door!.inf"), "Jim\r\n0\r\n0\r\n");
      EXPECT_EQ(s.door->Output().find("Runtime error"), std::string::npos);
    }
    if (s.what == "door!.inf a symbolic link") {
      EXPECT_EQ(s.node->Read("elsewhere"), "kept\r\n");
    }
    // A failed write leaves no half-written file behind, under any name.
    const std::string directory = s.disk ? s.disk->path : s.node->path();
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
      EXPECT_EQ(entry.path().filename().string().find("door!.inf."),
                std::string::npos)
          << entry.path();
    }
  }
}

TEST(BadFilesTest, LogsThatCannotBeWrittenAreTheStandardStop) {
  // No drop file: the fatal error 002, whose line cannot be logged.
  std::vector<Start> starts;
  starts.push_back(StartDoor("error.log is a directory", RuntimeError(5),
                             "DOOR", [](const TempDir& node) {
                               std::filesystem::create_directory(
                                   node.File("error.log"));
                             }));
  starts.push_back(StartDoor("error.log a symbolic link", RuntimeError(5),
                             "DOOR", [](const TempDir& node) {
                               node.Write("elsewhere", "kept\r\n\032");
                               std::filesystem::create_symlink(
                                   "elsewhere", node.File("error.log"));
                             }));
  starts.push_back(StartDoor("news.dat a link to nowhere", RuntimeError(5),
                             "DOOR", [](const TempDir& node) {
                               std::filesystem::create_symlink(
                                   "nowhere", node.File("news.dat"));
                             }));
  starts.push_back(StartDoor(
      "news.dat a device", RuntimeError(5), "DOOR", [](const TempDir& node) {
        std::filesystem::create_symlink("/dev/full", node.File("news.dat"));
      }));
  // The limit cuts the line in two: what got through is taken back, so the
  // next line does not start in the middle of this one.
  starts.push_back(StartDoor("error.log 24 bytes short of the limit",
                             RuntimeError(101), "DOOR",
                             [](const TempDir& node) {
                               node.Write("error.log", std::string(1000, 'x'));
                             },
                             {.file_size_limit = 1024}));
  starts.push_back(StartDoor("error.log at the file size limit",
                             RuntimeError(101), "DOOR",
                             [](const TempDir& node) {
                               node.Write("error.log", std::string(100, 'x'));
                             },
                             {.file_size_limit = 100}));
  if (Root()) {
    // Write-only: appended to without its end-of-file mark looked for,
    // never emptied.
    starts.push_back(StartDoor("error.log write-only", Fatal("002"), "DOOR",
                               [](const TempDir& node) {
                                 node.Write("error.log", "old\r\n");
                                 ::chmod(node.File("error.log").c_str(), 0222);
                               },
                               {.as_nobody = true}));
    starts.push_back(StartDoor("news.dat on a full disk", RuntimeError(101),
                               "DOOR", [](const TempDir&) {},
                               {.full_disk = true}));
    starts.push_back(StartDoor("error.log read-only", RuntimeError(5), "DOOR",
                               [](const TempDir& node) {
                                 node.Write("error.log", "old\r\n");
                                 ::chmod(node.File("error.log").c_str(), 0444);
                               },
                               {.as_nobody = true}));
    starts.push_back(StartDoor(
        "the directory read-only", RuntimeError(5), "DOOR",
        [](const TempDir& node) { ::chmod(node.path().c_str(), 0555); },
        {.as_nobody = true}));
  }
  ExpectOutcomes(starts);
  // What could be written before the failure stays whole.
  for (const Start& s : starts) {
    SCOPED_TRACE(s.what);
    if (s.what == "news.dat on a full disk") {
      EXPECT_EQ(s.node->Read("disk/error.log").substr(0, 24),
                "* ERROR 002 occurred on ");
      EXPECT_EQ(s.node->Read("disk/news.dat"), "");
    }
    if (s.what == "error.log read-only") {
      EXPECT_EQ(s.node->Read("error.log"), "old\r\n");
    }
    if (s.what == "error.log 24 bytes short of the limit") {
      EXPECT_EQ(s.node->Read("error.log"), std::string(1000, 'x'));
    }
    if (s.what == "error.log write-only") {
      EXPECT_EQ(s.node->Read("error.log").substr(0, 29),
                "old\r\n* ERROR 002 occurred on ");
    }
    if (s.what == "error.log a symbolic link") {
      EXPECT_EQ(Printable(s.node->Read("elsewhere")),
                Printable("kept\r\n\032"));
    }
    if (s.what == "news.dat a link to nowhere") {
      EXPECT_FALSE(s.node->Exists("nowhere"));
    }
  }
}

// The built store with bytes put in at an offset, or cut to a size.
std::string StoreWith(std::size_t at, std::string_view bytes) {
  std::string store = BuiltTextStore();
  store.replace(at, bytes.size(), bytes);
  return store;
}

std::string Number(std::uint32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i)
    bytes.push_back(static_cast<char>(value >> (8 * i)));
  return bytes;
}

TEST(BadFilesTest, TooManyOpenFilesIsRuntimeError4AndSkipsNoCheck) {
  // The emulator of a cross build needs descriptors of its own.
  if (ProgramsAreEmulated())
    GTEST_SKIP() << "the emulator cannot start under the limit";
  // Five descriptors: the standard three and the door's own two leave none
  // for the program file, which the self-check must read.
  DoorNode node;
  node.Write("door.sys", kShortDoorSys);
  TempDir logs;
  Pipe log;
  ChildOptions options;
  options.environment = {"VOSK11D_LOG=" + logs.File("sysop.log")};
  // A BBS daemon's log on standard error: the door's own log can go there
  // with no descriptor of its own.
  options.descriptors = {{2, log.write}};
  options.before_exec = [] {
    const rlimit few{5, 5};
    return ::setrlimit(RLIMIT_NOFILE, &few) == 0;
  };
  Child door = node.Start({"DOOR"}, options);
  log.CloseWrite();
  const std::string said = log.ReadAll(10000);
  EXPECT_EQ(door.Wait(10000), 4);
  // No terminal can be opened either: the local screen's lines go to
  // standard error, after the end line.
  EXPECT_TRUE(said.ends_with(
      "]: end: exit code 4: runtime error 4, too many open files: " +
      node.door() + ": Too many open files, in " +
      std::filesystem::canonical(node.path()).string() +
      "\nRuntime error 4\r\n"))
      << Printable(said);
}

TEST(BadFilesTest, ADamagedTextStoreIsRefusedAtTheStart) {
  const std::string& store = BuiltTextStore();
  ASSERT_GT(store.size(), 100000u);
  const std::string module_0 = store.substr(12, 12);  // offset, length, CRC
  std::string overlapping = store.substr(0, 12);
  for (int module = 0; module < 86; ++module) overlapping += module_0;
  overlapping += store.substr(overlapping.size());

  const Outcome refused = {Outcome::kExitWith, 2, std::string(kStoreRefused)};
  // Module 5 claims 1 GiB, and the file, sparse, is as long as that.
  const std::uint32_t module_5 = static_cast<unsigned char>(store[72]) |
                                 static_cast<unsigned char>(store[73]) << 8 |
                                 static_cast<unsigned char>(store[74]) << 16 |
                                 static_cast<unsigned char>(store[75]) << 24;
  constexpr std::uint32_t kGiB = 1u << 30;
  struct Case {
    const char* what;
    std::string file;
    Outcome outcome;
    std::uint64_t size = 0;  // the file made this long, sparse; 0: as it is
  };
  const Case cases[] = {
      {"cut inside the header", store.substr(0, 7), refused},
      {"cut inside the index", store.substr(0, 600), refused},
      {"cut inside a module", store.substr(0, store.size() / 2), refused},
      {"an index entry past the end",
       StoreWith(12 + 40 * 12, Number(0x7FFFFFF0)), refused},
      {"a huge length", StoreWith(12 + 5 * 12 + 4, Number(0xFFFFFFFF)),
       refused},
      {"an empty file", "", refused},
      {"NUL bytes", std::string(store.size(), '\0'), refused},
      {"every module the same bytes", overlapping, AnsiQuestion()},
      {"a module of 1 GiB in a file that long",
       StoreWith(12 + 5 * 12 + 4, Number(kGiB)), refused,
       std::uint64_t{module_5} + kGiB},
  };
  std::vector<Start> starts;
  for (const Case& c : cases) {
    const std::string file = c.file;
    const std::uint64_t size = c.size;
    starts.push_back(
        StartDoor(c.what, c.outcome, "DOOR", [file, size](const TempDir& node) {
          node.Write("vosk11d.ovr", file);
          if (size != 0) {
            ASSERT_EQ(::truncate(node.File("vosk11d.ovr").c_str(),
                                 static_cast<off_t>(size)),
                      0);
          }
          node.Write("door.sys", "COM0:\r\n");
        }));
  }
  ExpectOutcomes(starts);
}

TEST(BadFilesTest, AStoreLargerThanTheMemoryLimitIsReadFromItsFile) {
#ifdef VOSK_SANITIZED
  GTEST_SKIP() << "the sanitizers' shadow memory does not fit a ulimit -v";
#endif
  // Under qemu-user the limit bounds the emulator's own mappings (its code
  // cache, its threads), not the emulated program's memory alone.
  if (ProgramsAreEmulated())
    GTEST_SKIP() << "an address-space limit does not reach an emulated program";
  // A store padded to 31 MiB, which the emulated expanded memory would
  // hold, under a limit of 24 MiB: the memory is not there, and the door
  // goes on with the file.
  Start s = StartDoor(
      "31 MiB under ulimit -v 24 MiB", AnsiQuestion(), "DOOR",
      [](const TempDir& node) {
        node.Write("vosk11d.ovr", BuiltTextStore());
        ASSERT_EQ(::truncate(node.File("vosk11d.ovr").c_str(), 31 << 20), 0);
        node.Write("door.sys", "COM0:\r\n");
      },
      {.memory_limit = 24 << 20});
  std::vector<Start> starts;
  starts.push_back(std::move(s));
  ExpectOutcomes(starts);
  EXPECT_NE(starts[0].door->Output().find(" -Not Enough EMS Memory!"),
            std::string::npos)
      << Printable(starts[0].door->Output());
}

TEST(BadFilesTest, AModuleDamagedInTheStoreIsError209WhenItIsRead) {
  // The foreword's first byte, whose checksum then fails.
  const std::string& store = BuiltTextStore();
  const std::uint32_t foreword = static_cast<unsigned char>(store[12]) |
                                 static_cast<unsigned char>(store[13]) << 8 |
                                 static_cast<unsigned char>(store[14]) << 16 |
                                 static_cast<unsigned char>(store[15]) << 24;
  ASSERT_LT(foreword, store.size());
  std::string damaged = store;
  damaged[foreword] ^= 0x20;
  Start s = StartDoor("the foreword damaged", RuntimeError(209), "DOOR",
                      [damaged](const TempDir& node) {
                        node.Write("vosk11d.ovr", damaged);
                        node.Write("door.sys", "COM0:\r\n");
                      });
  Child& door = *s.door;
  ASSERT_TRUE(door.WaitFor(kAnsiQuestionMarker)) << Printable(door.Output());
  door.Type("Y");
  ASSERT_TRUE(door.WaitFor(kColorTitleMarker));
  ASSERT_TRUE(door.WaitFor(kColorKeyLoop));
  door.Type("A");
  ASSERT_TRUE(door.WaitFor(kMainMenuMarker));
  door.Type("A");
  EXPECT_EQ(door.Wait(), 209);
  EXPECT_NE(door.Output().find("Runtime error 209"), std::string::npos)
      << Printable(door.Output());
}

}  // namespace
