// SPDX-License-Identifier: MIT
// The local console against a real terminal: each test runs the console in
// a child process on a pseudo-terminal of its own (or on pipes) and plays
// the sysop at the far end.

#include "platform/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/fossil.h"
#include "platform/posix/local_output.h"
#include "platform/posix/settings_posix.h"
#include "platform/system.h"
#include "tests/support/child_process.h"
#include "tests/support/forked_settings.h"
#include "tests/support/printable.h"

namespace {

void SendTo(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

void SleepMs(int ms) {
  timespec wait{ms / 1000, (ms % 1000) * 1000000L};
  ::nanosleep(&wait, nullptr);
}

// The child reads keys until it reads q, and reports each as a number.
int ReportKeysUntilQ(int report_fd) {
  platform::LocalWrite("ready");
  for (;;) {
    const char key = platform::LocalReadKey();
    if (key == 'q') return 0;
    SendTo(report_fd, std::to_string(static_cast<unsigned char>(key)) + " ");
  }
}

// Reads size bytes from fd, waiting up to 5 seconds for them.
std::string ReadSome(int fd, std::size_t size) {
  std::string bytes;
  for (int i = 0; i < 500 && bytes.size() < size; ++i) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 10) != 1) continue;
    char byte;
    if (::read(fd, &byte, 1) != 1) break;
    bytes.push_back(byte);
  }
  return bytes;
}

termios SettingsOf(const Child& child) {
  const int fd = child.OpenChildTerminal();
  termios settings{};
  EXPECT_EQ(::tcgetattr(fd, &settings), 0);
  ::close(fd);
  return settings;
}

bool IsRaw(const termios& settings) {
  return (settings.c_lflag & (ICANON | ECHO | ISIG)) == 0 &&
         (settings.c_iflag & ICRNL) == 0;
}

bool IsAsFound(const termios& settings) {
  return (settings.c_lflag & (ICANON | ECHO | ISIG)) ==
             (ICANON | ECHO | ISIG) &&
         (settings.c_iflag & ICRNL) != 0;
}

// One call of the FOSSIL driver for COM1.
std::uint16_t Fossil(std::uint8_t function, std::uint8_t data = 0) {
  platform::FossilRegisters registers;
  registers.ah = function;
  registers.al = data;
  registers.dx = 0;  // COM1
  return platform::FossilInterrupt(registers);
}

// A child that reads keys and reports them on report as ReportKeysUntilQ
// does; it writes "ready" when it waits for the first.
Child StartKeyReporter(Pipe& report) {
  Child child = Child::Fork([&report]() -> int {
    report.CloseRead();
    return ReportKeysUntilQ(report.write);
  });
  report.CloseWrite();
  return child;
}

// The keys' translation has its own tests (key_decoder_test.cpp); here the
// bytes come from a terminal, which must pass them as typed.
TEST(ConsoleKeysTest, KeysComeAsTypedFromARawTerminal) {
  Pipe report;
  Child child = StartKeyReporter(report);
  ASSERT_TRUE(child.WaitFor("ready"));
  // No CR to LF, no flow control (Ctrl-Q, Ctrl-S), no literal-next (Ctrl-V),
  // no line editing, and all eight bits.
  child.Type("a\r\n\b\177\021\023\026\200");
  SleepMs(20);
  child.Type("q");
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(report.ReadAll(), "97 13 10 8 127 17 19 22 128 ");
}

TEST(ConsoleKeysTest, LoneEscIsTheEscKeyAfterAShortWait) {
  Pipe report;
  Child child = StartKeyReporter(report);
  ASSERT_TRUE(child.WaitFor("ready"));
  // The Esc key comes on its own, with nothing typed after it: after the
  // wait of about 50 ms for the rest of a sequence, never sooner, and soon
  // enough not to be felt. Load can only make it later, so one try of three
  // within the upper bound is enough.
  bool soon_enough = false;
  for (int tries = 0; tries < 3 && !soon_enough; ++tries) {
    const auto typed = std::chrono::steady_clock::now();
    child.Type("\033");
    EXPECT_EQ(ReadSome(report.read, 3), "27 ");
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - typed)
                            .count();
    EXPECT_GE(waited, 45);
    soon_enough = waited < 250;
  }
  EXPECT_TRUE(soon_enough) << "the Esc key came late every time";
  child.Type("[A");
  EXPECT_EQ(ReadSome(report.read, 6), "91 65 ");
  child.Type("q");
  EXPECT_EQ(child.Wait(), 0);
}

TEST(ConsoleKeysTest, KeyTestReportsTheWaitingScanCode) {
  Pipe report;
  Child child = Child::Fork([&]() -> int {
    report.CloseRead();
    std::string seen;
    platform::LocalWrite("ready");
    while (!platform::LocalKeyPressed()) platform::Delay(10);
    seen += std::to_string(platform::LocalReadKey()) + " ";
    seen += platform::LocalKeyPressed() ? "waiting " : "none ";
    seen += std::to_string(platform::LocalReadKey()) + " ";
    seen += platform::LocalKeyPressed() ? "waiting" : "none";
    SendTo(report.write, seen);
    return 0;
  });
  report.CloseWrite();
  ASSERT_TRUE(child.WaitFor("ready"));
  child.Type("\033[D");
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(report.ReadAll(), "0 waiting 75 none");
}

TEST(ConsoleTerminalTest, RawWhileRunningAndRestoredAtProgramExit) {
  Child child = Child::Fork([]() -> int {
    platform::LocalWrite("ready");
    platform::LocalReadKey();
    platform::ProgramExit(7);
  });
  ASSERT_TRUE(child.WaitFor("ready"));
  EXPECT_TRUE(IsRaw(SettingsOf(child)));
  const int keep = child.OpenChildTerminal();  // keeps the settings alive
  child.Type("k");
  EXPECT_EQ(child.Wait(), 7);
  termios after{};
  ASSERT_EQ(::tcgetattr(keep, &after), 0);
  ::close(keep);
  EXPECT_TRUE(IsAsFound(after));
}

TEST(ConsoleTerminalTest, RestoredWhenAFatalSignalEndsTheProgram) {
  Child child = Child::Fork([]() -> int {
    platform::LocalWrite("ready");
    platform::LocalReadKey();
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::raise(SIGSEGV);
    return 0;
  });
  ASSERT_TRUE(child.WaitFor("ready"));
  EXPECT_TRUE(IsRaw(SettingsOf(child)));
  const int keep = child.OpenChildTerminal();
  child.Type("k");
  EXPECT_EQ(child.Wait(), 128 + SIGSEGV);
  termios after{};
  ASSERT_EQ(::tcgetattr(keep, &after), 0);
  ::close(keep);
  EXPECT_TRUE(IsAsFound(after));
}

TEST(ConsoleBreakTest, CtrlCTypedEndsAtTheKeyReadWith255) {
  struct Case {
    const char* what;
    int (*body)();
    const char* ready;  // the child's screen once it waits for keys
    const char* first;  // typed and echoed before the Ctrl-C
    const char* then;   // typed at once, Ctrl-C among it
    const char* after;  // the screen after ready
  };
  const Case cases[] = {
      {"in a line edit",
       []() -> int {
         platform::LocalWrite("Name> ");
         platform::LocalReadLine(126);
         return 0;
       },
       "Name> ", "Al", "\003x\r", "Al^C\r\n"},
      // As the Ctrl-Break key did: the keys not yet read are thrown away.
      {"over keys typed before it",
       []() -> int {
         platform::LocalWrite("ready");
         platform::Delay(1);
         SleepMs(200);
         platform::LocalReadKey();
         return 0;
       },
       "ready", "", "ab\003", "^C\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Child child = Child::Fork(c.body);
    ASSERT_TRUE(child.WaitFor(c.ready));
    child.Type(c.first);
    ASSERT_TRUE(child.WaitFor(std::string(c.ready) + c.first));
    child.Type(c.then);
    EXPECT_EQ(child.Wait(), 255);
    EXPECT_EQ(Printable(child.OutputAfter(c.ready)), Printable(c.after));
  }
}

TEST(ConsoleBreakTest, SigintBeforeTheReopenEndsAtTheNextWrite) {
  Child child = Child::Fork([]() -> int {
    platform::LocalWrite("one ");
    ::raise(SIGINT);
    platform::LocalWrite("two ");
    return 0;
  });
  EXPECT_EQ(child.Wait(), 255);
  EXPECT_EQ(Printable(child.Output()), "one ^C\\r\\n");
}

TEST(ConsoleBreakTest, AfterTheReopenAWriteGoesOnAndTheKeyReadStops) {
  Pipe out;
  ChildOptions options;
  options.descriptors = {{1, out.write}};
  Child child = Child::Fork(
      []() -> int {
        platform::LocalReopenOnStdout();
        ::raise(SIGINT);
        platform::LocalWrite("two ");
        platform::LocalReadKey();
        return 0;
      },
      options);
  out.CloseWrite();
  EXPECT_EQ(child.Wait(), 255);
  EXPECT_EQ(Printable(out.ReadAll()), "two ^C\\r\\n");
}

TEST(ConsoleBreakTest, SigintWakesAKeyReadOnAPipe) {
  Pipe keys;
  ChildOptions options;
  options.terminal = false;
  options.descriptors = {{0, keys.read}};
  Child child = Child::Fork(
      []() -> int {
        platform::LocalReadKey();
        return 0;
      },
      options);
  SleepMs(100);
  EXPECT_TRUE(child.Running());
  ::kill(child.pid(), SIGINT);
  EXPECT_EQ(child.Wait(2000), 255);
}

TEST(ConsoleInputEndTest, LocalModeEndsWithOneWhenTheKeyboardIsGone) {
  struct Case {
    const char* what;
    bool hang_up_terminal;
    int signal_number;
  };
  // clang-format off
  const Case cases[] = {
    {"terminal hung up", true,  0},
    {"SIGHUP",           false, SIGHUP},
    {"SIGTERM",          false, SIGTERM},
  };
  // clang-format on
  for (const Case& c : cases) {
    Child child = Child::Fork([]() -> int {
      platform::LocalWrite("ready");
      platform::LocalReadKey();
      return 0;
    });
    ASSERT_TRUE(child.WaitFor("ready")) << c.what;
    if (c.hang_up_terminal) child.HangUp();
    if (c.signal_number != 0) ::kill(child.pid(), c.signal_number);
    EXPECT_EQ(child.Wait(2000), 1) << c.what;
  }
}

TEST(ConsoleInputEndTest, LocalModeEndsWithOneAtEndOfFile) {
  // A line edit on a pipe that ends before Enter, and a key read on
  // /dev/null: both end, neither waits nor spins.
  Pipe keys;
  SendTo(keys.write, "ab");
  keys.CloseWrite();
  ChildOptions options;
  options.terminal = false;
  options.descriptors = {{0, keys.read}};
  Child line = Child::Fork(
      []() -> int {
        platform::LocalReadLine(126);
        return 0;
      },
      options);
  EXPECT_EQ(line.Wait(2000), 1);

  options.descriptors = {{0, ::open("/dev/null", O_RDONLY | O_CLOEXEC)}};
  Child key = Child::Fork(
      []() -> int {
        platform::LocalReadKey();
        return 0;
      },
      options);
  EXPECT_EQ(key.Wait(2000), 1);
  ::close(options.descriptors[0].second);
}

TEST(ConsoleInputEndTest, HangUpSignalEndsALocalWait) {
  Child child = Child::Fork([]() -> int {
    platform::LocalWrite("ready");
    platform::Delay(20000);
    return 0;
  });
  ASSERT_TRUE(child.WaitFor("ready"));
  ::kill(child.pid(), SIGHUP);
  EXPECT_EQ(child.Wait(2000), 1);
}

// Polls the keyboard polls times, a millisecond apart: "k" for a key, "."
// for none, each time.
std::string PollKeyboard(int polls) {
  std::string seen;
  for (int i = 0; i < polls; ++i) {
    seen += platform::LocalKeyPressed() ? "k" : ".";
    platform::Delay(1);
  }
  return seen;
}

// Runs body in a child with no terminal and /dev/null for a keyboard, as a
// BBS may start the door; what body returned, once the child has ended as
// a return from it does.
std::string WithNullKeyboard(const std::function<std::string()>& body) {
  Pipe report;
  ChildOptions options;
  options.terminal = false;
  const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  options.descriptors = {{0, null_fd}};
  Child child = Child::Fork(
      [&]() -> int {
        report.CloseRead();
        SendTo(report.write, body());
        return 5;
      },
      options);
  ::close(null_fd);
  report.CloseWrite();
  const int code = child.Wait();
  const std::string seen = report.ReadAll();
  return code == 5 ? seen : "ended with " + std::to_string(code);
}

TEST(ConsoleInputEndTest, AKeyboardAtEndOfFileHasNoKey) {
  // Remote mode polls the keyboard; a BBS that gives the door /dev/null
  // must not end the visit or make the poll report keys.
  EXPECT_EQ(WithNullKeyboard([] { return PollKeyboard(5); }), ".....");
}

TEST(ConsoleKeysTest, AKeyboardThatNeverStopsIsReadOnlyAsItsKeysAreTaken) {
  // The key test, asked over and over with keys waiting, reads no more of
  // the keyboard: what the door holds of it stays small.
  Pipe keys;
  const std::string typed(60000, 'k');
  ASSERT_EQ(::write(keys.write, typed.data(), typed.size()),
            static_cast<ssize_t>(typed.size()));
  keys.CloseWrite();
  ChildOptions options;
  options.terminal = false;
  options.descriptors = {{0, keys.read}};
  Child child = Child::Fork(
      []() -> int {
        for (int i = 0; i < 200; ++i)
          if (!platform::LocalKeyPressed()) return 2;
        return 5;
      },
      options);
  EXPECT_EQ(child.Wait(), 5);
  int left = 0;
  ASSERT_EQ(::ioctl(keys.read, FIONREAD, &left), 0);
  EXPECT_GE(left, 60000 - 4096);
}

TEST(ConsoleKeysTest, ASequenceTooLongForAKeyIsDroppedWholeAcrossTwoReads) {
  // The keyboard reads 256 bytes at a time: the sequence starts at 200, so
  // the first read ends 56 bytes into it, the rest comes in the second. A
  // sequence that long is no key, and none of it is a key either, in one
  // read or two (a terminal's report of its features can be that long).
  Pipe keys;
  const std::string typed =
      std::string(200, 'k') + "\033[" + std::string(60, '1') + "Axq";
  ASSERT_EQ(::write(keys.write, typed.data(), typed.size()),
            static_cast<ssize_t>(typed.size()));
  keys.CloseWrite();
  Pipe report;
  ChildOptions options;
  options.terminal = false;
  options.descriptors = {{0, keys.read}};
  Child child = Child::Fork(
      [&report]() -> int {
        report.CloseRead();
        for (;;) {
          const char key = platform::LocalReadKey();
          if (key == 'q') return 0;
          if (key != 'k')
            SendTo(report.write,
                   std::to_string(static_cast<unsigned char>(key)) + " ");
        }
      },
      options);
  report.CloseWrite();
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(report.ReadAll(), "120 ");
}

TEST(ConsoleInputEndTest, WithALineOpenNoKeyboardIsNoKeyAndNoEnd) {
  EXPECT_EQ(WithNullKeyboard([]() -> std::string {
              int pair[2];
              if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
                return "no socket pair";
              const std::string port = "fd:" + std::to_string(pair[0]);
              ::setenv("FOSSIL_COM1", port.c_str(), 1);
              platform::posix::SettingsLoad();
              if (Fossil(0x04) != 0x1954) return "the line did not open";
              const std::string before = PollKeyboard(20);
              ::raise(SIGHUP);  // the driver's business now, not the console's
              return before + PollKeyboard(1);
            }),
            std::string(21, '.'));
}

TEST(ConsoleOutputTest, DirectLinesGoToTheTerminalOrStandardErrorEchoToStdout) {
  // Direct lines go to the terminal, or to standard error without one.
  for (const bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "a terminal" : "no terminal");
    Pipe out;
    Pipe err;
    ChildOptions options;
    options.terminal = terminal;
    options.descriptors = {{1, out.write}};
    if (!terminal) options.descriptors.push_back({2, err.write});
    SettingsReadInChild(&options);
    Child child = Child::Fork(
        []() -> int {
          platform::LocalWrite("direct\r\n");
          platform::LocalReopenOnStdout();
          platform::LocalWrite("\033[1;31mecho\r\n\200\377");
          platform::ProgramExit(0);
        },
        options);
    out.CloseWrite();
    err.CloseWrite();
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_EQ(Printable(terminal ? child.Output() : err.ReadAll()),
              "direct\\r\\n");
    EXPECT_EQ(Printable(out.ReadAll()),
              Printable("\033[1;31mecho\r\n\200\377"));
  }
}

// The write system calls this process has made so far, as the kernel
// counts them; -1 where it keeps no count.
long WriteCalls() {
  const int fd = ::open("/proc/self/io", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[512];
  const ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (got <= 0) return -1;
  text[got] = '\0';
  const char* field = std::strstr(text, "syscw: ");
  return field == nullptr ? -1 : std::strtol(field + 7, nullptr, 10);
}

TEST(ConsoleOutputTest, TheLocalCopyIsNotWrittenToDevNull) {
  if (WriteCalls() < 0) GTEST_SKIP() << "no count of write calls here";
  struct Case {
    const char* what;
    const char* path;
    int writes;
  };
  TempDir dir;
  const std::string file = dir.File("copy");
  const Case cases[] = {
      {"/dev/null", "/dev/null", 0},
      {"a regular file", file.c_str(), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int out = ::open(c.path, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(out, 0);
    ChildOptions options;
    options.terminal = false;
    options.descriptors = {{1, out}};
    SettingsReadInChild(&options);
    Child child = Child::Fork(
        []() -> int {
          platform::LocalReopenOnStdout();
          platform::LocalWrite("echo\r\n");
          const long before = WriteCalls();
          platform::posix::LocalOutputFlush();
          const long made = WriteCalls() - before;
          return made >= 0 && made < 100 ? static_cast<int>(made) : 100;
        },
        options);
    ::close(out);
    EXPECT_EQ(child.Wait(), c.writes);
  }
  EXPECT_EQ(dir.Read("copy"), "echo\r\n");
}

// One step of a child and the test in turn: a byte through a pipe, waited
// for up to 5 s.
void Tell(int fd) { SendTo(fd, "."); }
bool Heard(int fd) {
  pollfd ready{fd, POLLIN, 0};
  char byte;
  return ::poll(&ready, 1, 5000) == 1 && ::read(fd, &byte, 1) == 1;
}

TEST(ConsoleOutputTest, HeldUntilAWaitAKeyReadOrTheEnd) {
  // After each write the child says so and waits for the test, which first
  // looks that nothing came: the output is held, not written per byte.
  Pipe written, go;
  Child child = Child::Fork([&]() -> int {
    platform::LocalWrite("a");
    Tell(written.write);
    Heard(go.read);
    platform::Delay(1);
    platform::LocalWrite("b");
    Tell(written.write);
    Heard(go.read);
    platform::LocalReadKey();
    platform::LocalWrite("c");
    Tell(written.write);
    Heard(go.read);
    platform::ProgramExit(0);
  });
  ASSERT_TRUE(Heard(written.read));
  EXPECT_FALSE(child.WaitFor("a", 100));
  Tell(go.write);
  EXPECT_TRUE(child.WaitFor("a"));
  ASSERT_TRUE(Heard(written.read));
  EXPECT_FALSE(child.WaitFor("ab", 100));
  Tell(go.write);
  EXPECT_TRUE(child.WaitFor("ab"));
  child.Type("k");
  ASSERT_TRUE(Heard(written.read));
  EXPECT_FALSE(child.WaitFor("abc", 100));
  Tell(go.write);
  EXPECT_EQ(child.Wait(), 0);
  // The end puts the sysop's cursor on a line of its own.
  EXPECT_EQ(child.Output(), "abc\r\n");
}

// A line of the local screen, numbered so that a lost one shows.
std::string NumberedLine(int number) {
  return "the local screen's line " + std::to_string(number) + "\r\n";
}

TEST(ConsoleOutputTest,
     InLocalModeTheOnlyScreenGetsEveryByteHoweverLateItReads) {
  // No line: the local screen is the user's, and a screen that reads late
  // (type-ahead, a slow link, a BBS that pumps the pty when it can) gets
  // every byte, the door waiting for it.
  constexpr int kLines = 4000;  // some 120 KB, past any pipe's buffer
  Pipe out;
  ChildOptions options;
  options.descriptors = {{1, out.write}};
  Child child = Child::Fork(
      []() -> int {
        platform::LocalReopenOnStdout();
        for (int i = 0; i < kLines; ++i) {
          platform::LocalWrite(NumberedLine(i));
          if (i % 100 == 0) platform::Delay(1);
        }
        platform::ProgramExit(0);
      },
      options);
  out.CloseWrite();
  SleepMs(500);  // the reader is late
  std::string expected;
  for (int i = 0; i < kLines; ++i) expected += NumberedLine(i);
  const std::string got = out.ReadAll(60000);
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
  EXPECT_EQ(child.Wait(10000), 0);
}

TEST(ConsoleOutputTest, InLocalModeAHangUpEndsTheWaitForTheOnlyScreen) {
  // The only screen never read: the door waits for it, and the BBS's
  // SIGTERM ends that wait, and the visit, at once.
  Pipe out;
  ChildOptions options;
  options.descriptors = {{0, -1}, {1, out.write}};
  Child child = Child::Fork(
      []() -> int {
        platform::LocalReopenOnStdout();
        for (int i = 0; i < 4000; ++i) platform::LocalWrite(NumberedLine(i));
        platform::LocalReadKey();  // writes it all out first
        return 3;
      },
      options);
  out.CloseWrite();
  SleepMs(300);
  EXPECT_TRUE(child.Running());
  const auto signalled = std::chrono::steady_clock::now();
  ::kill(child.pid(), SIGTERM);
  EXPECT_EQ(child.Wait(10000), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - signalled,
            std::chrono::seconds(2));
}

TEST(ConsoleOutputTest, AScreenThatTakesNothingNeverHoldsUpTheDoor) {
  // With a line open the local screen is a copy of what the caller got.
  // Standard output a pipe that is never read: once it is full, the copy
  // is dropped, and the door goes on at once, to its end and to a hang-up.
  Pipe out;
  ChildOptions options;
  options.descriptors = {{1, out.write}};
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  options.environment = {"FOSSIL_COM1=fd:" + std::to_string(pair[0])};
  SettingsReadInChild(&options);
  Child child = Child::Fork(
      []() -> int {
        if (Fossil(0x04) != 0x1954) return 2;
        platform::LocalReopenOnStdout();
        for (int i = 0; i < 20000; ++i) {
          platform::LocalWrite("the echo of a whole paper\r\n");
          if (i % 100 == 0) platform::Delay(1);
        }
        ::raise(SIGTERM);
        // A hang-up signalled drops the carrier, as the door console sees.
        while ((Fossil(0x03) & platform::kCarrier) != 0) {
          platform::LocalWrite("more\r\n");
          platform::Delay(1);
        }
        platform::ProgramExit(1);
      },
      options);
  out.CloseWrite();
  ::close(pair[0]);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(child.Wait(10000), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - started,
            std::chrono::seconds(3));
  ::close(pair[1]);
}

TEST(ConsoleOutputTest, AVanishedScreenNeverStopsTheDoor) {
  Pipe out;
  ChildOptions options;
  options.descriptors = {{1, out.write}};
  out.CloseRead();  // nobody reads standard output any more
  Child child = Child::Fork(
      []() -> int {
        platform::LocalReopenOnStdout();
        for (int i = 0; i < 1000; ++i) platform::LocalWrite("echo echo\r\n");
        platform::Delay(1);
        platform::ProgramExit(3);
      },
      options);
  out.CloseWrite();
  EXPECT_EQ(child.Wait(), 3);
}

TEST(ConsoleOutputTest, ClearScreenClearsAndHomesTheLocalScreen) {
  Child child = Child::Fork([]() -> int {
    platform::LocalClearScreen();
    platform::ProgramExit(0);
  });
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(Printable(child.Output()), "\\e[2J\\e[H");
}

// The caller is on standard input and output: what the door sees as its
// terminal is the caller's.
ChildOptions StdioMapped() {
  ChildOptions options;
  options.environment = {"FOSSIL_COM1=stdio"};
  SettingsReadInChild(&options);
  return options;
}

TEST(ConsoleStdioTest, LinesBeforeTheBannerNeverReachTheCaller) {
  Child child = Child::Fork(
      []() -> int {
        platform::LocalClearScreen();
        platform::LocalWrite("Initializing Overlay -OK!\r\n");
        platform::LocalReopenOnStdout();
        // Local mode over stdio: the terminal is the console as usual.
        platform::LocalWrite("banner");
        platform::ProgramExit(0);
      },
      StdioMapped());
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(Printable(child.Output()), "banner");
}

TEST(ConsoleStdioTest, CtrlBreakStillEndsTheStartWithNothingShown) {
  Child child = Child::Fork(
      []() -> int {
        ::raise(SIGINT);
        platform::LocalWrite("start-up line");
        return 0;
      },
      StdioMapped());
  EXPECT_EQ(child.Wait(), 255);
  EXPECT_EQ(Printable(child.Output()), "");
}

TEST(ConsoleStdioTest, WithTheLineOpenNoEchoAndNoLocalKey) {
  Pipe report;
  Child child = Child::Fork(
      [&]() -> int {
        report.CloseRead();
        if (Fossil(0x04) != 0x1954) return 2;
        platform::LocalReopenOnStdout();
        for (const char c : std::string("ready")) {
          Fossil(0x01, static_cast<std::uint8_t>(c));
          platform::LocalWrite(std::string_view(&c, 1));  // the echo
        }
        std::string seen;
        for (int i = 0; i < 30; ++i) {
          seen += platform::LocalKeyPressed() ? "k" : ".";
          platform::Delay(10);
        }
        // The caller's key is the driver's to hand out.
        seen += " " + std::to_string(Fossil(0x02) & 0xFF);
        if (::write(report.write, seen.data(), seen.size()) < 0)
          platform::ProgramExit(1);
        Fossil(0x05);
        platform::ProgramExit(0);
      },
      StdioMapped());
  report.CloseWrite();
  ASSERT_TRUE(child.WaitFor("ready"));
  child.Type("k");
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(child.Output(), "ready");  // once: from the driver, not the echo
  EXPECT_EQ(report.ReadAll(), std::string(30, '.') + " 107");
}

TEST(LineInputTest, EditsEchoesAndStopsAtTheLimit) {
  struct Case {
    const char* typed;
    std::size_t limit;
    const char* line;
    const char* echo;
  };
  // clang-format off
  const Case cases[] = {
    {"Jim\r",              126, "Jim",   "Jim\r\n"},
    {"Jiw\177m\r",         126, "Jim",   "Jiw\b \bm\r\n"},
    {"Jiw\bm\r",           126, "Jim",   "Jiw\b \bm\r\n"},
    {"\b\r",               126, "",      "\r\n"},
    {"Bob\033Al\r",        126, "Al",    "Bob\b \b\b \b\b \bAl\r\n"},
    {"abcdef\r",           4,   "abcd",  "abcd\r\n"},
    {"ab\033[Ac\r",        126, "abc",   "abc\r\n"},  // an arrow is no character
    {"a\tb\r",             126, "ab",    "ab\r\n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    Pipe report;
    Child child = Child::Fork([&]() -> int {
      report.CloseRead();
      platform::LocalWrite(">");
      SendTo(report.write, platform::LocalReadLine(c.limit));
      platform::ProgramExit(0);
    });
    report.CloseWrite();
    ASSERT_TRUE(child.WaitFor(">"));
    child.Type(c.typed);
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_EQ(report.ReadAll(), c.line) << Printable(c.typed);
    EXPECT_EQ(Printable(child.OutputAfter(">")), Printable(c.echo))
        << Printable(c.typed);
  }
}

}  // namespace
