// SPDX-License-Identifier: MIT
#include "platform/posix/sysop_log_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/posix/settings_posix.h"
#include "platform/sysop_log.h"
#include "tests/support/child_process.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/printable.h"

namespace platform::posix {
namespace {

// The log lines without their time: "vosk11d[pid]: ..." each.
std::string WithoutTimes(const std::string& lines) {
  // Cuts each line at its ident, so "<14>Dec 25 15:10:06 vosk11d[7]: x" becomes "vosk11d[7]: x",
  // whichever place it came from. A line without the ident stays whole and so shows up in a failed
  // comparison.
  std::string kept;
  for (std::size_t start = 0; start < lines.size();) {
    std::size_t end = lines.find('\n', start);
    // A last line without a newline runs to the end of the text; start then lands past the size,
    // which ends the loop.
    if (end == std::string::npos) end = lines.size();
    const std::string line = lines.substr(start, end - start);
    const std::size_t ident = line.find("vosk11d[");
    kept += (ident == std::string::npos ? line : line.substr(ident)) + "\n";
    start = end + 1;
  }
  return kept;
}

// The log keeps its state in one static object per process, so each run happens in a forked child
// that first resets it with SysopLogUsePlaces. The parent then compares what arrived in the pipe,
// at the listener or in files under dir_.
class SysopLogPlacesTest : public ::testing::Test {
 protected:
  // Writes two lines and the end line in a child whose standard error is
  // a pipe (or what stderr_fd is, when given); the child's process number.
  // The system log is the one given, else none (nothing at dir_'s "log").
  // between, when given, runs after the first line.
  int Log(const std::vector<std::string>& environment, int stderr_fd = -1,
          SystemLogListener* system_log = nullptr,
          const std::function<void()>& between = {}) {
    Pipe err;
    ChildOptions options;
    options.terminal = false;
    options.descriptors = {{2, stderr_fd >= 0 ? stderr_fd : err.write}};
    options.environment = environment;
    // Without a listener nothing exists at this path, so connecting fails with ENOENT and the log
    // moves on to standard error or the fallback file.
    const std::string socket =
        system_log != nullptr ? system_log->path() : dir_.File("log");
    const std::string fallback = dir_.File("var-tmp");
    Child child = Child::Fork(
        [&]() -> int {
          SettingsLoad();
          // The places are set before the first line, which would otherwise be tried on the real
          // /dev/log.
          SysopLogUsePlaces(socket, fallback);
          SysopLog("start: keyword DOOR");
          if (between) between();
          // SysopLogEnd adds only the causes recorded for its own code, so this one shows in the
          // end line because kExitNormal is 0.
          SysopLogCause("the caller left (X)", kExitNormal);
          SysopLogEnd(0);
          return 0;
        },
        options);
    // The parent's copy of the write end has to go first: a pipe reports its end only when no
    // writer is left.
    err.CloseWrite();
    stderr_ = err.ReadAll();
    EXPECT_EQ(child.Wait(), 0);
    return child.pid();
  }
  std::string FallbackFile() const {
    return "var-tmp/vosk11d-" + std::to_string(::geteuid()) + ".log";
  }
  void SetUp() override {
    // The log creates its fallback file but not the directory above it.
    ASSERT_EQ(::mkdir(dir_.File("var-tmp").c_str(), 0755), 0);
  }

  TempDir dir_;
  // What the latest Log read from its pipe; empty when stderr_fd took the pipe's place.
  std::string stderr_;
};

TEST_F(SysopLogPlacesTest, TheSystemLogTakesTheLinesAsSyslogSendsThem) {
  SystemLogListener system_log;
  const int pid = Log({"VOSK11D_LOG"}, -1, &system_log);
  const std::string id = "vosk11d[" + std::to_string(pid) + "]: ";
  const std::string received = system_log.Received();
  // user.info, then user.notice for the end; a time such as "Dec 25
  // 15:10:06" between.
  EXPECT_EQ(received.substr(0, 4), "<14>") << received;
  // LOG_USER (8) with LOG_INFO (6) makes 14. The end line has it too, since SysopLogEnd takes
  // LOG_NOTICE, <13>, only for a code other than 0.
  EXPECT_NE(received.find("\n<14>"), std::string::npos) << "the end: exit 0";
  EXPECT_EQ(WithoutTimes(received),
            id + "start: keyword DOOR\n" + id +
                "end: exit code 0: the caller left (X)\n");
  EXPECT_EQ(stderr_, "");
  EXPECT_FALSE(dir_.Exists(FallbackFile()));
}

TEST_F(SysopLogPlacesTest, WithoutTheSystemLogAPipeOnStandardErrorTakesThem) {
  const int pid = Log({"VOSK11D_LOG"});
  const std::string id = "vosk11d[" + std::to_string(pid) + "]: ";
  // WriteToFallback puts the reason ahead of the first line and clears it; the end line finds
  // system_log_lost set and goes straight to the pipe without repeating it.
  EXPECT_EQ(WithoutTimes(stderr_),
            id + "the system log cannot be reached (" + dir_.File("log") +
                ": No such file or directory): the sysop log is written to "
                "standard error\n" +
                id + "start: keyword DOOR\n" + id +
                "end: exit code 0: the caller left (X)\n");
  // In "2030-12-25 15:10:06 vosk11d[" a dash is at index 4, and the 19 characters of the time put
  // the space at 19 and the v at 20.
  EXPECT_EQ(stderr_.substr(4, 1) + stderr_.substr(19, 2), "- v")
      << "a time as the log file has it: " << stderr_;
  EXPECT_FALSE(dir_.Exists(FallbackFile()));
}

TEST_F(SysopLogPlacesTest, WhereStandardErrorIsNoPlaceTheFileTakesThem) {
  const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  struct Case {
    const char* what;
    std::vector<std::string> environment;
    int stderr_fd;
  };
  // StandardErrorTakingTheLog turns down the first two because LineMayBe matches descriptor 2 to
  // the mapped port, and /dev/null because it is a character device.
  const Case cases[] = {
      {"the caller's line on standard input and output",
       {"VOSK11D_LOG", "FOSSIL_COM1=stdio"},
       -1},
      {"the caller's socket", {"VOSK11D_LOG", "FOSSIL_COM1=fd:2"}, pair[0]},
      {"/dev/null", {"VOSK11D_LOG"}, null_fd},
  };
  // The log appends, so the file is removed before each case; the lines of the case before would
  // otherwise be compared too.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink(dir_.File(FallbackFile()).c_str());
    const int pid = Log(c.environment, c.stderr_fd);
    const std::string id = "vosk11d[" + std::to_string(pid) + "]: ";
    EXPECT_EQ(stderr_, "");
    EXPECT_EQ(WithoutTimes(dir_.Read(FallbackFile())),
              id + "the system log cannot be reached (" + dir_.File("log") +
                  ": No such file or directory): the sysop log is written to " +
                  dir_.File(FallbackFile()) + "\n" + id +
                  "start: keyword DOOR\n" + id +
                  "end: exit code 0: the caller left (X)\n");
    struct stat st {};
    ASSERT_EQ(::stat(dir_.File(FallbackFile()).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the sysop's alone";
  }
  ::close(null_fd);
  ::close(pair[0]);
  ::close(pair[1]);
}

TEST_F(SysopLogPlacesTest, AFallbackFileThatIsALinkOrAnothersIsNotWritten) {
  dir_.Write("elsewhere", "");
  ASSERT_EQ(::symlink(dir_.File("elsewhere").c_str(),
                      dir_.File(FallbackFile()).c_str()),
            0);
  // The stdio mapping rules standard error out, so the log does try the file, and O_NOFOLLOW makes
  // the open fail on the link. The line is lost, yet the child still exits with 0.
  Log({"VOSK11D_LOG", "FOSSIL_COM1=stdio"});
  EXPECT_EQ(dir_.Read("elsewhere"), "");
  EXPECT_EQ(stderr_, "");
}

TEST_F(SysopLogPlacesTest, ALogFileThatCannotBeWrittenIsSaidWhereTheLinesGo) {
  SystemLogListener system_log;
  // A directory: it cannot be opened for writing, whoever runs the test.
  const int pid = Log({"VOSK11D_LOG=" + dir_.path()}, -1, &system_log);
  const std::string id = "vosk11d[" + std::to_string(pid) + "]: ";
  // Each line tries the file again, but failed_file remembers its name, so the reason is given
  // once, ahead of the first line.
  EXPECT_EQ(WithoutTimes(system_log.Received()),
            id + "the log file " + dir_.path() +
                " (VOSK11D_LOG) cannot be written (Is a directory): the "
                "sysop log is written to the system log\n" +
                id + "start: keyword DOOR\n" + id +
                "end: exit code 0: the caller left (X)\n");
}

TEST_F(SysopLogPlacesTest, AFullSystemLogDropsLinesAndSaysSoOnceItTakesThem) {
  SystemLogListener system_log;
  // The first line goes while the log is full, and is dropped at once;
  // the log is read again before the end line.
  system_log.StopReading();
  // Received runs in the child here, on the listener's socket inherited through the fork. It makes
  // room for the end line and takes off what had filled the queue, so the parent does not see that
  // below.
  const int pid =
      Log({"VOSK11D_LOG"}, -1, &system_log, [&] { system_log.Received(); });
  const std::string id = "vosk11d[" + std::to_string(pid) + "]: ";
  EXPECT_EQ(WithoutTimes(system_log.Received()),
            id +
                "the system log was too full to take 1 line before this "
                "one\n" +
                id + "end: exit code 0: the caller left (X)\n");
  // SendToSystemLog returns true for kFull, so Write never reaches WriteToFallback.
  EXPECT_EQ(stderr_, "") << "the lines are dropped, not written elsewhere";
  EXPECT_FALSE(dir_.Exists(FallbackFile()));
}

TEST_F(SysopLogPlacesTest, AFullPipeOnStandardErrorDropsTheLinesAtOnce) {
  // A BBS daemon that reads its doors' pipe late. The pipe is filled
  // through an opening of its own that does not wait, so that the child's
  // stays one that would.
  Pipe full;
  // O_NONBLOCK belongs to the open file description, and opening through /proc makes a new one.
  // Set on full.write itself, the flag would reach the child too, and a write that should have
  // waited would just fail.
  const int filler =
      ::open(("/proc/self/fd/" + std::to_string(full.write)).c_str(),
             O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(filler, 0);
  while (::write(filler, "x", 1) == 1) {
  }
  ::close(filler);
  // RoomWithin gives up after 5 ms for each text, before any write that would block. The parent
  // still holds the read end, so the pipe stays full rather than broken.
  Log({"VOSK11D_LOG"}, full.write);  // the child ends: it is not held
  EXPECT_FALSE(dir_.Exists(FallbackFile()));
}

TEST_F(SysopLogPlacesTest, EveryByteThatIsNotPrintableAsciiIsWrittenEscaped) {
  // clang-format off
  const struct {
    // A std::string can hold the zero byte of the first case, whose length 3 is given because a
    // plain literal would end at that byte.
    std::string given;
    // Both edges of the printable range are tried: 0x1f and 0x7f are escaped, the space (0x20) and
    // ~ (0x7e) are not. UTF-8 gets no special care: c3 a9 becomes two escapes.
    const char* written;
  } cases[] = {
      {std::string("a\0b", 3),       "a\\x00b"},
      {"\x01\x07\x08\x0b\x0c\x1f",   "\\x01\\x07\\x08\\x0b\\x0c\\x1f"},
      {"\t\n\r",                    "\\t\\n\\r"},
      {"\x1b[2J",                   "\\x1b[2J"},
      {" ~\\\"'%",                  " ~\\\"'%"},  // printable: as it is
      {"\x7f\x80\x9b\xc3\xa9\xff",   "\\x7f\\x80\\x9b\\xc3\\xa9\\xff"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    ::unlink(dir_.File("sysop.log").c_str());
    ChildOptions options;
    options.terminal = false;
    options.environment = {"VOSK11D_LOG=" + dir_.File("sysop.log")};
    Child child = Child::Fork(
        [&]() -> int {
          SettingsLoad();
          SysopLogUsePlaces(dir_.File("log"), dir_.File("var-tmp"));
          SysopLog("value: " + c.given);
          return 0;
        },
        options);
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_EQ(WithoutTimes(dir_.Read("sysop.log")),
              "vosk11d[" + std::to_string(child.pid()) +
                  "]: value: " + c.written + "\n");
  }
}

}  // namespace
}  // namespace platform::posix
