// SPDX-License-Identifier: MIT
// DOS-style files against the real file system, in temporary directories.

#include "platform/files.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "tests/support/child_process.h"
#include "tests/support/printable.h"

namespace {

using platform::File;

// The File is a copy, yet the caller's own File ends up at the end of the file too: both read
// through the same open file. A file that is not open does not give an empty string, since reading
// from it stops the program.
std::string ReadAllBytes(File file) {
  std::string bytes;
  // The byte stays an int until it is known not to be negative. Narrowed to a char first, byte 255
  // could look like the -1 that marks the end.
  for (int byte; (byte = platform::FileReadByte(file)) >= 0;)
    bytes.push_back(static_cast<char>(byte));
  return bytes;
}

TEST(FilesTest, AnExistingFileOpensWhateverTheCaseOfItsName) {
  struct Case {
    const char* on_disk;
    const char* asked;
  };
  // clang-format off
  const Case cases[] = {
    {"DOOR.SYS",     "door.sys"},
    {"door.sys",     "DOOR.SYS"},
    {"Door.Sys",     "dOOR.sYS"},
    {"PCBOARD.SYS",  "pcboard.sys"},
    {"callinfo.bbs", "callinfo.bbs"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Each case has a directory of its own, or the DOOR.SYS of one case would still be there to
    // satisfy the next.
    TempDir dir;
    dir.Write(c.on_disk, "COM1:\r\n");
    int error = 0;
    File file = platform::FileOpenRead(dir.File(c.asked), &error);
    ASSERT_TRUE(file.IsOpen()) << c.asked << " error " << error;
    EXPECT_EQ(ReadAllBytes(file), "COM1:\r\n");
    platform::FileClose(file);
  }
}

// Both spellings can exist side by side only on a file system that tells case apart, so the
// temporary directory must be on one.
TEST(FilesTest, TheNameAsWrittenWinsWhenBothExist) {
  TempDir dir;
  dir.Write("DOOR.SYS", "upper");
  dir.Write("door.sys", "lower");
  File file = platform::FileOpenRead(dir.File("door.sys"));
  EXPECT_EQ(ReadAllBytes(file), "lower");
  platform::FileClose(file);
}

TEST(FilesTest, ACreatedFileKeepsItsNameAsWritten) {
  TempDir dir;
  dir.Write("DOOR!.INF", "old");
  // Creating takes the name literally, unlike opening. If it looked for another spelling, it would
  // empty DOOR!.INF, and the last check would find "old" gone.
  File file = platform::FileCreate(dir.File("door!.inf"));
  ASSERT_TRUE(file.IsOpen());
  platform::FileWriteLine(file, "Jim");
  platform::FileWriteLine(file, "");
  platform::FileClose(file);
  // Printable turns control characters into visible escapes, so the expected text has doubled
  // backslashes: an empty line is a bare CR LF.
  EXPECT_EQ(Printable(dir.Read("door!.inf")), "Jim\\r\\n\\r\\n");
  EXPECT_EQ(dir.Read("DOOR!.INF"), "old");
}

TEST(FilesTest, ErrnoBecomesTheDosErrorNumber) {
  struct Case {
    int errno_value;
    int dos;
  };
  // clang-format off
  const Case cases[] = {
    {ENOENT,       2},
    {ENOTDIR,      3}, {ENAMETOOLONG, 3},
    {EMFILE,       4}, {ENFILE,       4},
    {EACCES,       5}, {EPERM,        5}, {EROFS, 5},
    {EBADF,        6},
    {EISDIR,       5}, {ELOOP,        5}, {ETXTBSY, 5},  // any other: denied
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(platform::DosOpenError(c.errno_value), c.dos) << c.errno_value;
}

TEST(FilesTest, FailedOpensGiveTheirDosErrorNumbers) {
  TempDir dir;
  dir.Write("plain", "x");
  // Linux lets a directory be opened for reading, so the refusal of "folder" below cannot rest on
  // the error of the open alone.
  ASSERT_EQ(::mkdir(dir.File("folder").c_str(), 0755), 0);
  enum How { kRead, kCreate, kAppend };
  struct Case {
    const char* what;
    std::string name;
    How how;
    int want;
  };
  // The 300 letters exceed the 255 bytes that Linux file systems commonly allow for one name.
  // FOLDER is in capitals on purpose: error 5, not 2, shows that the append found the directory
  // under its other spelling before refusing it.
  const Case cases[] = {
      {"missing file", dir.File("door.sys"), kRead, 2},
      {"a file taken for a folder", dir.File("plain/door.sys"), kRead, 3},
      {"a name too long", dir.File(std::string(300, 'a')), kCreate, 3},
      {"a folder read as a file", dir.File("folder"), kRead, 5},
      {"a folder created over", dir.File("folder"), kCreate, 5},
      {"a folder appended to", dir.File("FOLDER"), kAppend, 5},
  };
  for (const Case& c : cases) {
    int error = 0;
    const File file = c.how == kRead ? platform::FileOpenRead(c.name, &error)
                      : c.how == kCreate ? platform::FileCreate(c.name, &error)
                                         : platform::FileAppend(c.name, &error);
    EXPECT_FALSE(file.IsOpen()) << c.what;
    EXPECT_EQ(error, c.want) << c.what;
  }
}

TEST(FilesTest, NoAccessIsErrorFive) {
  // Root may write anywhere: the child gives up its privileges first.
  TempDir dir;
  dir.Write("secret", "x");
  ASSERT_EQ(::chmod(dir.File("secret").c_str(), 0), 0);
  // The directory can still be listed and searched, so SECRET can be matched to secret and fail on
  // its own permissions. Without write permission, error.log cannot be created.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
  // A failed expectation in the forked child would be lost with that process, so the child sends
  // both error numbers here and the parent compares them.
  Pipe report;
  ChildOptions options;
  options.terminal = false;
  Child child = Child::Fork(
      [&]() -> int {
        report.CloseRead();
        // The group goes first: once the user id is given up, the process may no longer change its
        // group. A run that is not root skips both calls. Exit codes 99 and 98 mean that the setup
        // or the report failed, not the opens.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
          return 99;
        int create = 0;
        int read = 0;
        platform::FileCreate(dir.File("error.log"), &create);
        platform::FileOpenRead(dir.File("SECRET"), &read);
        const std::string seen =
            std::to_string(create) + " " + std::to_string(read);
        return ::write(report.write, seen.data(), seen.size()) > 0 ? 0 : 98;
      },
      options);
  // A pipe ends only when its last write end is closed, and the parent holds one as well. Waiting
  // for the child before reading is fine because three bytes fit in the pipe's buffer.
  report.CloseWrite();
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(report.ReadAll(), "5 5");
}

TEST(FilesTest, TooManyOpenFilesIsErrorFourAndTheStandardStop) {
  TempDir dir;
  dir.Write("door.sys", "x");
  ChildOptions options;
  options.terminal = false;
  Child child = Child::Fork(
      [&]() -> int {
        // The limit is set in the child alone, as it holds for the whole process.
        const rlimit few{16, 16};
        if (::setrlimit(RLIMIT_NOFILE, &few) != 0) return 99;
        // Nothing closes these files, and a File going out of scope does not either, so 32 opens
        // must run into the limit of 16.
        for (int i = 0; i < 32; ++i) {
          int error = 0;
          // An error 4 that came back to the caller would give 104, which cannot be mistaken for
          // the 4 that the stop itself exits with.
          if (!platform::FileOpenRead(dir.File("DOOR.SYS"), &error).IsOpen())
            return 100 + error;  // returned, where it should have stopped
        }
        return 98;
      },
      options);
  // RuntimeError's exit code.
  EXPECT_EQ(child.Wait(), 4);
}

// The search covers the last 128 bytes, and the cut is made at the first mark found there: "a",
// mark, "b", mark becomes "a" before the new line is added, so the "b" goes as well.
TEST(FilesTest, AppendReplacesAnEndOfFileMarkInTheLast128Bytes) {
  struct Case {
    const char* what;
    std::string before;
    std::string after;
  };
  const std::string long_text(200, 'a');
  // The mark is at offset 1 of 200 bytes, and the tail starts at offset 200 - 128 = 72, so this
  // mark counts as data and stays.
  const std::string mark_early = "a\032" + std::string(198, 'b');
  // 72 + 1 + 127 = 200 bytes: the mark is the very first byte of the tail, at offset 72. A search
  // one byte shorter would miss it.
  const std::string mark_at_edge = std::string(72, 'a') + "\032" +
                                   std::string(127, 'b');  // 128 from the end
  // clang-format off
  const Case cases[] = {
    {"empty file",           "",                 "new\r\n"},
    {"no mark",              "old\r\n",          "old\r\nnew\r\n"},
    {"mark last",            "old\r\n\032",      "old\r\nnew\r\n"},
    {"two marks: the first", "a\032b\032",       "anew\r\n"},
    {"only a mark",          "\032",             "new\r\n"},
    {"mark before the tail", mark_early,         mark_early + "new\r\n"},
    {"mark 128 from the end", mark_at_edge,      std::string(72, 'a') + "new\r\n"},
    {"long, no mark",        long_text,          long_text + "new\r\n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    TempDir dir;
    // The file is written and read back under one spelling and appended to under another, so a
    // second file made by mistake would leave this one unchanged.
    dir.Write("ERROR.LOG", c.before);
    int error = 0;
    File file = platform::FileAppend(dir.File("error.log"), &error);
    ASSERT_TRUE(file.IsOpen()) << c.what << " error " << error;
    platform::FileWriteLine(file, "new");
    platform::FileClose(file);
    EXPECT_EQ(Printable(dir.Read("ERROR.LOG")), Printable(c.after)) << c.what;
  }
}

TEST(FilesTest, AppendToAMissingFileFailsWithTwo) {
  TempDir dir;
  int error = 0;
  EXPECT_FALSE(platform::FileAppend(dir.File("news.dat"), &error).IsOpen());
  EXPECT_EQ(error, 2);
  // The refusal must not leave an empty file behind. FileAppendOrCreate is the call that makes
  // one.
  EXPECT_FALSE(dir.Exists("news.dat"));
}

TEST(FilesTest, ANamedPipeInAFilesPlaceIsRefusedAtOnce) {
  // Nothing writes to it, or reads from it: an open that waited for that
  // would never come back.
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.File("door.sys").c_str(), 0644), 0);
  int error = 0;
  EXPECT_FALSE(platform::FileOpenRead(dir.File("door.sys"), &error).IsOpen());
  EXPECT_EQ(error, 5);
  // Cleared before each call, or the 5 from the call before would pass for this one's answer.
  error = 0;
  EXPECT_FALSE(platform::FileAppend(dir.File("DOOR.SYS"), &error).IsOpen());
  EXPECT_EQ(error, 5);
  error = 0;
  EXPECT_FALSE(platform::FileCreate(dir.File("door.sys"), &error).IsOpen());
  EXPECT_EQ(error, 5);
}

TEST(FilesTest, OnlyRegularFilesOpenAndNoneForWritingThroughALink) {
  TempDir dir;
  // The mark at the end is a trap: an append that followed the link would cut it before writing
  // anything, and the comparison at the end would show it.
  dir.Write("target", "kept\r\n\032");
  ASSERT_EQ(::symlink("target", dir.File("door.sys").c_str()), 0);
  ASSERT_EQ(::symlink("target", dir.File("error.log").c_str()), 0);
  // Creating through this link would make the file "nowhere" beside it, which is why its absence
  // is checked last.
  ASSERT_EQ(::symlink("nowhere", dir.File("news.dat").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/zero", dir.File("callinfo.bbs").c_str()), 0);
  // A drop file may be a link to one.
  File file = platform::FileOpenRead(dir.File("door.sys"));
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(platform::FileReadByte(file), 'k');
  platform::FileClose(file);
  struct Case {
    const char* what;
    // Default arguments do not carry over to a function pointer, so the error pointer is passed
    // explicitly.
    File (*open)(std::string_view, int*);
    const char* name;
  };
  // clang-format off
  const Case cases[] = {
    {"a device to read",            platform::FileOpenRead,       "callinfo.bbs"},
    {"a device to append to",       platform::FileAppend,         "callinfo.bbs"},
    {"a link to append to",         platform::FileAppend,         "error.log"},
    {"a link to create",            platform::FileCreate,         "error.log"},
    {"a dangling link to create",   platform::FileAppendOrCreate, "news.dat"},
  };
  // clang-format on
  for (const Case& c : cases) {
    int error = 0;
    EXPECT_FALSE(c.open(dir.File(c.name), &error).IsOpen()) << c.what;
    EXPECT_EQ(error, 5) << c.what;
  }
  EXPECT_EQ(Printable(dir.Read("target")), Printable("kept\r\n\032"));
  EXPECT_FALSE(dir.Exists("nowhere"));
}

TEST(FilesTest, AFailedWriteCutsAnAppendBackToWhereItBegan) {
  TempDir dir;
  dir.Write("error.log", "old\r\n\032");
  ChildOptions options;
  options.terminal = false;
  Child child = Child::Fork(
      [&]() -> int {
        // "old" and "first" with their line ends take 5 + 7 = 12 bytes, and the second line needs
        // 27 more, so it crosses the limit of 16 partway. The kernel also raises SIGXFSZ there,
        // which kills by default: the expected 101 depends on the write returning an error
        // instead.
        const rlimit limit{16, 16};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 99;
        File file = platform::FileAppend(dir.File("error.log"));
        platform::FileWriteLine(file, "first");
        platform::FileWriteLine(file, "and one that does not fit");
        return 98;
      },
      options);
  // 101 is the stop for a failed write. The cut goes back to byte 5, so "first" goes too, although
  // its own write had succeeded.
  EXPECT_EQ(child.Wait(), 101);
  // The mark was cut when the append began; nothing of the append is left.
  EXPECT_EQ(Printable(dir.Read("error.log")), Printable("old\r\n"));
}

TEST(FilesTest, AReplacedFileIsWholeOrAsItWas) {
  TempDir dir;
  // A new file has what the umask leaves of rw-rw-rw-.
  const mode_t umask_before = ::umask(027);
  EXPECT_EQ(platform::FileReplace(dir.File("door!.inf"), "one\r\n"), 0);
  ::umask(umask_before);
  EXPECT_EQ(dir.Read("door!.inf"), "one\r\n");
  struct stat info;
  ASSERT_EQ(::stat(dir.File("door!.inf").c_str(), &info), 0);
  // 0666 without the bits of 027 is 0640: the group loses writing and the others lose everything.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  // The file's permissions carry over to the new one.
  ASSERT_EQ(::chmod(dir.File("door!.inf").c_str(), 0604), 0);
  EXPECT_EQ(platform::FileReplace(dir.File("door!.inf"), "two\r\n"), 0);
  EXPECT_EQ(dir.Read("door!.inf"), "two\r\n");
  ASSERT_EQ(::stat(dir.File("door!.inf").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0604u);
  // Refused in the place of a directory or a link, which stay as they were.
  dir.Write("target", "kept");
  ASSERT_EQ(::symlink("target", dir.File("link").c_str()), 0);
  ASSERT_EQ(::mkdir(dir.File("directory").c_str(), 0755), 0);
  // Refusals come back as a return value, unlike the failed write further down, which ends the
  // process.
  EXPECT_EQ(platform::FileReplace(dir.File("link"), "x"), 5);
  EXPECT_EQ(platform::FileReplace(dir.File("directory"), "x"), 5);
  EXPECT_EQ(dir.Read("target"), "kept");
  // A write that fails leaves the old file, and nothing beside it.
  ChildOptions options;
  options.terminal = false;
  Child child = Child::Fork(
      [&]() -> int {
        // "three" and its line end are 7 bytes, so a limit of 4 makes the write fail before the
        // new contents are complete.
        const rlimit limit{4, 4};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 99;
        return platform::FileReplace(dir.File("door!.inf"), "three\r\n");
      },
      options);
  EXPECT_EQ(child.Wait(), 101);
  EXPECT_EQ(dir.Read("door!.inf"), "two\r\n");
  std::vector<std::string> names;
  // Listing the directory catches a half-written temporary file under whatever name it has. The
  // iterator promises no order, hence the sort.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"directory", "door!.inf", "link",
                                             "target"}));
}

TEST(FilesTest, AppendOrCreateCreatesAMissingFileAndEmptiesNone) {
  TempDir dir;
  int error = 0;
  File file = platform::FileAppendOrCreate(dir.File("news.dat"), &error);
  ASSERT_TRUE(file.IsOpen()) << error;
  platform::FileWriteLine(file, "one");
  platform::FileClose(file);
  // Another node created it in the meantime: its line stays.
  file = platform::FileAppendOrCreate(dir.File("news.dat"), &error);
  ASSERT_TRUE(file.IsOpen()) << error;
  platform::FileWriteLine(file, "two");
  platform::FileClose(file);
  EXPECT_EQ(dir.Read("news.dat"), "one\r\ntwo\r\n");
}

TEST(FilesTest, AnAppendWaitsForAnotherProcesssAppendToClose) {
  TempDir dir;
  dir.Write("error.log", "");
  File held = platform::FileAppend(dir.File("error.log"));
  ASSERT_TRUE(held.IsOpen());
  // Half a line, left without its end, so that an append getting in too early would show up in the
  // middle of it.
  platform::FileWrite(held, "first ");
  Pipe started;
  ChildOptions options;
  options.terminal = false;
  Child other = Child::Fork(
      [&] {
        ::close(started.read);
        ::close(started.write);  // the test sees the child under way
        ::close(held.handle);    // the copy fork gave it holds the lock too
        File file = platform::FileAppend(dir.File("error.log"));
        platform::FileWriteLine(file, "second");
        platform::FileClose(file);
        return 0;
      },
      options);
  // The child sends no data: closing its write end is the signal. The parent's own end must be
  // closed first, or the pipe would not end.
  started.CloseWrite();
  started.ReadAll(2000);
  // The other append is held at the lock, not written into the middle.
  ::usleep(100000);
  EXPECT_TRUE(other.Running());
  // The bytes are in the file before it is closed, so a write is not held back until then.
  EXPECT_EQ(dir.Read("error.log"), "first ");
  platform::FileWriteLine(held, "half");
  // Closing releases the lock. The child must then append at the end as it is now, not where it
  // was when it began to wait, or it would overwrite "half".
  platform::FileClose(held);
  EXPECT_EQ(other.Wait(), 0);
  EXPECT_EQ(dir.Read("error.log"), "first half\r\nsecond\r\n");
}

TEST(FilesTest, BytesReadInOrderPeekedAndAtRandom) {
  TempDir dir;
  std::string bytes;
  // As 7 is odd, the low bytes run through all 256 values. Byte 73 is 511, stored as 255, which
  // must not read as the end; byte 150 is 1050, stored as 26, the end-of-file mark, which must not
  // stop a read.
  for (int i = 0; i < 10000; ++i) bytes.push_back(static_cast<char>(i * 7));
  dir.Write("store", bytes);
  File file = platform::FileOpenRead(dir.File("store"));
  EXPECT_EQ(platform::FileSize(file), 10000);
  // Peeking leaves the byte in place: the full read that follows still begins with it.
  EXPECT_EQ(platform::FilePeekByte(file), 0);
  EXPECT_EQ(ReadAllBytes(file), bytes);  // across the read buffer's refills
  EXPECT_EQ(platform::FilePeekByte(file), -1);
  EXPECT_EQ(platform::FileReadByte(file), -1);
  char some[8];
  // Only 4 bytes remain from offset 9996, so the count is short rather than an error. Reading by
  // offset works even after the sequential reads have reached the end.
  EXPECT_EQ(platform::FileReadAt(file, 9996, some, sizeof some), 4);
  EXPECT_EQ(std::string(some, 4), bytes.substr(9996));
  platform::FileClose(file);
}

// A new file in the current directory, which no byte may be written to: a
// write fails as on a full disk.
File CreatedPastTheSizeLimit() {
  const rlimit none{0, 0};
  // If the limit cannot be set, the closed File makes the following write stop with 6 instead of
  // 101, so the case fails visibly. This must run in a child, as the limit would stay with the
  // test process.
  if (::setrlimit(RLIMIT_FSIZE, &none) != 0) return File{};
  return platform::FileCreate("written");
}

TEST(FilesTest, AFailedReadOrWriteIsTheStandardStop) {
  struct Case {
    const char* what;
    void (*action)();
    int want;
  };
  // clang-format off
  const Case cases[] = {
    {"read fails", [] {
       // Address 0 of the process's own memory cannot be read: EIO.
       platform::FileReadByte(platform::FileOpenRead("/proc/self/mem"));
     }, 100},
    {"write fails", [] {
       // The create succeeds because an empty file needs no bytes. It is the first byte written
       // that fails.
       platform::FileWrite(CreatedPastTheSizeLimit(), "x");
     }, 101},
    {"line write fails", [] {
       platform::FileWriteLine(CreatedPastTheSizeLimit(), "x");
     }, 101},
    {"read of no file", [] { platform::FileReadByte(File{}); }, 6},
    {"write of no file", [] { platform::FileWrite(File{}, "x"); }, 6},
  };
  // clang-format on
  TempDir dir;
  ChildOptions options;
  // The "written" file has a relative name, so each child starts in the temporary directory, where
  // it is cleaned up with the rest.
  options.directory = dir.path();
  for (const Case& c : cases) {
    Child child = Child::Fork(
        [&]() -> int {
          c.action();
          // Reached only if the action came back, and 0 matches none of the expected codes.
          return 0;
        },
        options);
    EXPECT_EQ(child.Wait(), c.want) << c.what;
    // The whole output is compared, so the message must appear once, with nothing before or after
    // it.
    EXPECT_EQ(Printable(child.Output()),
              Printable("Runtime error " + std::to_string(c.want) + "\r\n"))
        << c.what;
  }
}

}  // namespace
