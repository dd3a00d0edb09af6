// SPDX-License-Identifier: MIT
// The FOSSIL driver against real lines: a pseudo-terminal pair as the far end
// of a serial line, socket pairs, and loopback listeners.

#include "platform/posix/driver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <thread>

#include "platform/console.h"
#include "platform/fossil.h"
#include "platform/posix/driver_line.h"
#include "platform/posix/driver_port_map.h"
#include "platform/posix/settings_posix.h"
#include "platform/posix/signals.h"
#include "platform/system.h"
#include "tests/support/child_process.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/thread_waits.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kCarrier = 0x0080;
constexpr std::uint16_t kAlwaysSet = 0x0008;
constexpr std::uint16_t kDataWaiting = 0x0100;
constexpr std::uint16_t kRoom = 0x2000;
constexpr std::uint16_t kEmpty = 0x4000;
constexpr std::uint16_t kNoCharacter = 0x8000;

std::uint16_t Call(std::uint8_t ah, std::uint16_t dx, std::uint8_t al = 0) {
  FossilRegisters registers;
  registers.ah = ah;
  registers.al = al;
  registers.dx = dx;
  return FossilInterrupt(registers);
}

void Send(std::uint16_t dx, std::string_view bytes) {
  for (const char c : bytes) Call(0x01, dx, static_cast<std::uint8_t>(c));
}

// Whatever fd gives within wait_ms, reading until it has been quiet that long.
std::string ReadFor(int fd, int wait_ms) {
  std::string got;
  char buffer[8192];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, wait_ms) <= 0 || (p.revents & POLLIN) == 0) return got;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return got;
    got.append(buffer, static_cast<std::size_t>(n));
  }
}

void WriteAll(int fd, std::string_view bytes) {
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()),
            static_cast<ssize_t>(bytes.size()));
}

// A loss the status requests' probes see takes a probe interval (2 ms) and
// the scheduler's delays on a loaded machine; one they miss takes the whole
// 2 s that TimeToCarrierLoss gives up after.
constexpr std::chrono::milliseconds kSeenByAProbe{500};

// Polls function 03h until the carrier drops; the time it took.
std::chrono::milliseconds TimeToCarrierLoss(std::uint16_t dx) {
  const auto start = Clock::now();
  while ((Call(0x03, dx) & kCarrier) != 0 &&
         Clock::now() - start < std::chrono::seconds(2))
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() -
                                                               start);
}

// Waits until function 03h reports received data.
bool DataArrives(std::uint16_t dx) {
  const auto start = Clock::now();
  while (Clock::now() - start < std::chrono::seconds(2)) {
    if ((Call(0x03, dx) & kDataWaiting) != 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

std::string Receive(std::uint16_t dx) {
  std::string got;
  for (;;) {
    const std::uint16_t ax = Call(0x02, dx);
    if ((ax & kNoCharacter) != 0) return got;
    got.push_back(static_cast<char>(ax & 0xFF));
  }
}

// A terminal in the state a BBS hands it over: cooked, echo and signals on.
termios Cooked(int fd) {
  termios t;
  ::tcgetattr(fd, &t);
  t.c_iflag = ICRNL | IXON | ISTRIP;
  t.c_oflag = OPOST | ONLCR;
  t.c_lflag = ECHO | ICANON | ISIG | IEXTEN | ECHOE;
  t.c_cflag = (t.c_cflag & ~CSIZE) | CS8 | CREAD;
  ::tcsetattr(fd, TCSANOW, &t);
  ::tcgetattr(fd, &t);
  return t;
}

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
         a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         ::cfgetospeed(&a) == ::cfgetospeed(&b);
}

struct Pty {
  int master = -1;
  int slave = -1;
  std::string path;
};

Pty OpenPty() {
  Pty pty;
  char name[256];
  if (::openpty(&pty.master, &pty.slave, name, nullptr, nullptr) != 0)
    ADD_FAILURE() << "openpty: " << std::strerror(errno);
  pty.path = name;
  return pty;
}

class DriverTest : public ::testing::Test {
 protected:
  void TearDown() override {
    posix::DriverReleaseAll();
    for (int com = 1; com <= 8; ++com)
      ::unsetenv(("FOSSIL_COM" + std::to_string(com)).c_str());
    posix::SettingsLoad();
    for (const int fd : fds_) ::close(fd);
  }

  void Map(int com, const std::string& value) {
    ::setenv(("FOSSIL_COM" + std::to_string(com)).c_str(), value.c_str(), 1);
    posix::SettingsLoad();
  }

  int Keep(int fd) {
    fds_.push_back(fd);
    return fd;
  }

  Pty KeepPty() {
    Pty pty = OpenPty();
    Keep(pty.slave);
    Keep(pty.master);
    return pty;
  }

  // A socket pair whose door end is mapped as COM1, "fd:N" and then
  // options, and opened by function 04h; both ends kept for the test
  // unless kCallerEndOpen leaves the caller's end to it.
  struct SocketLine {
    int door;
    int caller;
  };
  static constexpr bool kCallerEndOpen = false;
  SocketLine OpenSocketPort(const std::string& options = "",
                            bool keep_caller_end = true) {
    int pair[2] = {-1, -1};
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    Keep(pair[0]);
    if (keep_caller_end) Keep(pair[1]);
    Map(1, "fd:" + std::to_string(pair[0]) + options);
    EXPECT_EQ(Call(0x04, 0), 0x1954);
    return {pair[0], pair[1]};
  }

  // A pty mapped as COM<com> and opened by function 04h, its ends kept for
  // the test; kCooked leaves it as a BBS's shell would before the open.
  static constexpr bool kCooked = true;
  Pty OpenPtyPort(int com, bool cooked = false) {
    Pty pty = KeepPty();
    if (cooked) Cooked(pty.slave);
    Map(com, pty.path);
    EXPECT_EQ(Call(0x04, static_cast<std::uint16_t>(com - 1)), 0x1954);
    return pty;
  }

  void Forget(int fd) {
    for (auto& kept : fds_)
      if (kept == fd) kept = -1;
    ::close(fd);
  }

  std::vector<int> fds_;
};

TEST_F(DriverTest, PtyIsRawWhileOpenAndRestoredAtRelease) {
  Pty pty = KeepPty();
  const termios before = Cooked(pty.slave);
  Map(3, pty.path);
  ASSERT_EQ(Call(0x04, 2), 0x1954);

  termios during;
  ::tcgetattr(pty.slave, &during);
  EXPECT_EQ(during.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
  EXPECT_EQ(during.c_iflag & (ICRNL | IXON | ISTRIP), 0u);
  EXPECT_EQ(during.c_oflag & OPOST, 0u);
  EXPECT_EQ(during.c_cflag & CSIZE, tcflag_t(CS8));

  Call(0x05, 2);
  termios after;
  ::tcgetattr(pty.slave, &after);
  EXPECT_TRUE(SameSettings(before, after));
  EXPECT_EQ(Call(0x03, 2) & kCarrier, 0) << "a released port has no carrier";
}

TEST_F(DriverTest, OutputIsHeldUntilFlushedThenArrivesUnchanged) {
  const Pty pty = OpenPtyPort(1, kCooked);

  const std::string screen("\033[2J\033[1;37mA\r\nB\nC\377\0\364", 20);
  Send(0, screen);
  EXPECT_EQ(ReadFor(pty.master, 20), "") << "no write per byte";
  EXPECT_EQ(Call(0x03, 0) & (kRoom | kEmpty), kRoom);

  posix::DriverFlush();
  EXPECT_EQ(ReadFor(pty.master, 50), screen);
  EXPECT_EQ(Call(0x03, 0) & (kRoom | kEmpty), kRoom | kEmpty);
}

TEST_F(DriverTest, FullBufferIsWrittenWithoutAFlushAndReleaseWritesTheRest) {
  const Pty pty = OpenPtyPort(1);
  std::string text;
  for (int i = 0; i < 5000; ++i)
    text.push_back(static_cast<char>('a' + i % 26));
  Send(0, text);
  EXPECT_EQ(ReadFor(pty.master, 50), text.substr(0, 4096));
  Call(0x05, 0);
  EXPECT_EQ(ReadFor(pty.master, 50), text.substr(4096));
}

TEST_F(DriverTest, IdleStatusIsRoomEmptyCarrierAndBit3) {
  Pty pty = KeepPty();
  EXPECT_EQ(Call(0x03, 0) & kCarrier, 0) << "not yet open";
  Map(1, pty.path);
  ASSERT_EQ(Call(0x04, 0), 0x1954);
  EXPECT_EQ(Call(0x03, 0), kRoom | kEmpty | kCarrier | kAlwaysSet);
  EXPECT_EQ(Call(0x02, 0), kNoCharacter) << "nothing received";
  EXPECT_EQ(Call(0x04, 0), 0x1954) << "a second 04h keeps the open line";
  EXPECT_EQ(Call(0x03, 0), kRoom | kEmpty | kCarrier | kAlwaysSet);
}

TEST_F(DriverTest, ReceivedBytesComeOnceInOrderAndUntranslated) {
  const Pty pty = OpenPtyPort(2, kCooked);
  // CR stays CR, Ctrl-C is a byte, the eighth bit is kept.
  const std::string keys("a\r\003\0\377\201x\n", 8);
  WriteAll(pty.master, keys);
  ASSERT_TRUE(DataArrives(1));
  EXPECT_EQ(Receive(1), keys);
  EXPECT_EQ(Call(0x03, 1) & kDataWaiting, 0);
  EXPECT_EQ(ReadFor(pty.master, 20), "") << "no echo";
}

TEST_F(DriverTest, RateIsNotedButAPtyKeepsItsSpeed) {
  Pty pty = KeepPty();
  termios t;
  ::tcgetattr(pty.slave, &t);
  ::cfsetospeed(&t, B9600);
  ::cfsetispeed(&t, B9600);
  ::tcsetattr(pty.slave, TCSANOW, &t);
  Map(1, pty.path + ",lock=2400");
  ASSERT_EQ(Call(0x04, 0), 0x1954);
  EXPECT_NE(Call(0x00, 0, 67) & kCarrier, 0) << "00h answers the status";
  ::tcgetattr(pty.slave, &t);
  EXPECT_EQ(::cfgetospeed(&t), speed_t(B9600));
}

TEST_F(DriverTest, PtyHangUpDropsCarrierWithinMilliseconds) {
  const Pty pty = OpenPtyPort(1);
  Send(0, "before");
  posix::DriverFlush();
  Forget(pty.master);
  EXPECT_LT(TimeToCarrierLoss(0), kSeenByAProbe);
  EXPECT_EQ(Call(0x01, 0, 'x') & kNoCharacter, kNoCharacter);
  EXPECT_EQ(Call(0x03, 0) & kCarrier, 0) << "stays lost";
}

TEST_F(DriverTest, HangUpMidOutputIsSeenWithinAFewMillisecondsOfOutput) {
  const Pty pty = OpenPtyPort(1);
  Forget(pty.master);
  // As the door sends: a status call before each byte. The loss shows within
  // the first buffer's worth at most.
  int sent = 0;
  const long waits = ThreadWaits();
  const auto start = Clock::now();
  while ((Call(0x03, 0) & kCarrier) != 0 && sent < 100000) {
    Call(0x01, 0, 'z');
    ++sent;
  }
  posix::DriverFlush();
  EXPECT_LE(sent, 4096);
  // Nothing on the way waited for the line; the bound on the clock is for
  // a loop that would not wait but spin.
  EXPECT_EQ(ThreadWaits() - waits, 0);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
}

TEST_F(DriverTest, WriteBlockSendsAsStatusAndTransmitPerByteWould) {
  // Two lines side by side, one sent to a byte at a time as the door once
  // did, the other by blocks: after each text both have had as many status
  // requests, hold as much and have written the same bytes.
  int one_pair[2], block_pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, one_pair), 0);
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, block_pair), 0);
  for (const int fd : {one_pair[0], one_pair[1], block_pair[0], block_pair[1]})
    Keep(fd);
  posix::PortMapping mapping;
  mapping.kind = posix::LineKind::kFd;
  posix::Line one, block;
  std::string cause;
  mapping.fd = one_pair[0];
  ASSERT_TRUE(posix::LineOpen(&one, mapping, &cause));
  mapping.fd = block_pair[0];
  ASSERT_TRUE(posix::LineOpen(&block, mapping, &cause));

  std::string one_got, block_got;
  for (const std::size_t size :
       {1,    5,    10, 15,    16, 17, 31, 4000, 95,  96,  97,
        4096, 4095, 1,  10000, 3,  63, 64, 65,   127, 128, 129}) {
    SCOPED_TRACE(size);
    std::string text;
    for (std::size_t i = 0; i < size; ++i)
      text.push_back(static_cast<char>(i * 7 + size));
    for (const char c : text) {
      ASSERT_NE(posix::LineStatus(&one) & kCarrier, 0);
      posix::LineTransmit(&one, c);
    }
    EXPECT_EQ(posix::LineWriteBlock(&block, text), size);
    EXPECT_EQ(block.status_requests, one.status_requests);
    EXPECT_EQ(block.transmit.size, one.transmit.size);
    EXPECT_EQ(block.probe_due, one.probe_due);
    one_got += ReadFor(one_pair[1], 0);
    block_got += ReadFor(block_pair[1], 0);
    EXPECT_EQ(block_got.size(), one_got.size());
  }
  posix::LineRelease(&one);
  posix::LineRelease(&block);
  one_got += ReadFor(one_pair[1], 20);
  block_got += ReadFor(block_pair[1], 20);
  EXPECT_EQ(block_got, one_got);
  EXPECT_EQ(one_got.size(), 23154u);
}

TEST_F(DriverTest, WriteBlockStopsAtTheByteWhoseStatusRequestSeesAHangUp) {
  // The caller has gone and the probe interval has passed: the next
  // kClockEvery-th status request probes and finds the end of file. Sent to
  // a byte at a time or by a block, the same bytes go before it.
  struct Case {
    std::size_t before;  // bytes sent while the caller was there
    std::size_t sent;    // of the text after the hang-up
  };
  const Case cases[] = {{0, 63}, {3, 60}, {63, 0}, {64, 63}, {70, 57}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    for (const bool by_block : {false, true}) {
      int pair[2];
      ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
      posix::PortMapping mapping;
      mapping.kind = posix::LineKind::kFd;
      mapping.fd = pair[0];
      posix::Line line;
      std::string cause;
      ASSERT_TRUE(posix::LineOpen(&line, mapping, &cause));
      const auto send = [&](std::string_view text) -> std::size_t {
        if (by_block) return posix::LineWriteBlock(&line, text);
        std::size_t sent = 0;
        for (; sent < text.size(); ++sent) {
          if ((posix::LineStatus(&line) & kCarrier) == 0) break;
          posix::LineTransmit(&line, text[sent]);
        }
        return sent;
      };
      EXPECT_EQ(send(std::string(c.before, 'a')), c.before);
      ::shutdown(pair[1], SHUT_WR);
      line.last_probe_us = std::numeric_limits<std::int64_t>::min() / 2;
      EXPECT_EQ(send(std::string(100, 'b')), c.sent) << by_block;
      posix::LineRelease(&line);
      ::close(pair[0]);
      ::close(pair[1]);
    }
  }
}

TEST_F(DriverTest, WriteBlockHoldsOutputUntilFlushedAndWritesAFullBuffer) {
  const Pty pty = OpenPtyPort(1, kCooked);
  const std::string screen("\033[2J\033[1;37mA\r\nB\nC\377\0\364", 20);
  EXPECT_EQ(FossilWriteBlock(0, screen), screen.size());
  EXPECT_EQ(ReadFor(pty.master, 20), "") << "no write per text";
  posix::DriverFlush();
  EXPECT_EQ(ReadFor(pty.master, 50), screen);

  std::string text;
  for (int i = 0; i < 5000; ++i)
    text.push_back(static_cast<char>('a' + i % 26));
  EXPECT_EQ(FossilWriteBlock(0, text), text.size());
  EXPECT_EQ(ReadFor(pty.master, 50), text.substr(0, 4096));
  Call(0x05, 0);
  EXPECT_EQ(ReadFor(pty.master, 50), text.substr(4096));
  EXPECT_EQ(FossilWriteBlock(0, "x"), 0u) << "a released port";
  EXPECT_EQ(FossilWriteBlock(300, "x"), 0u) << "no such port";
}

TEST_F(DriverTest, WriteBlockStopsWithinABufferOfAHangUpMidOutput) {
  const Pty pty = OpenPtyPort(1);
  Forget(pty.master);
  const long waits = ThreadWaits();
  const auto start = Clock::now();
  EXPECT_LE(FossilWriteBlock(0, std::string(100000, 'z')), 4096u);
  EXPECT_EQ(ThreadWaits() - waits, 0) << "waited for a line that hung up";
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(Call(0x03, 0) & kCarrier, 0);
}

TEST_F(DriverTest, WriteBlockOnATelnetLineDoublesIac) {
  const SocketLine line = OpenSocketPort(",telnet");
  EXPECT_EQ(FossilWriteBlock(0, "a\377b\377"), 4u);
  posix::DriverFlush();
  EXPECT_EQ(ReadFor(line.caller, 50), "a\377\377b\377\377");
}

TEST_F(DriverTest, InheritedSocketCarriesBothWaysAndStaysOpenAtRelease) {
  const SocketLine line = OpenSocketPort();

  const std::string out("\033[2J\377\r\n", 7);
  Send(0, out);
  posix::DriverFlush();
  EXPECT_EQ(ReadFor(line.caller, 50), out);
  WriteAll(line.caller, "Yx\377");
  ASSERT_TRUE(DataArrives(0));
  EXPECT_EQ(Receive(0), "Yx\377");

  Call(0x05, 0);
  EXPECT_NE(::fcntl(line.door, F_GETFD), -1) << "the BBS's descriptor";
}

TEST_F(DriverTest, FirstStatusAfterADelaySeesWhatCameMeanwhile) {
  const SocketLine line = OpenSocketPort();
  EXPECT_EQ(Call(0x03, 0) & kDataWaiting, 0);
  WriteAll(line.caller, "K");
  // What the program does before each delay of a key poll: the status
  // request after it looks at the line at once, not a few ms later.
  posix::DriverFlush();
  EXPECT_EQ(Call(0x03, 0) & kDataWaiting, kDataWaiting);
  EXPECT_EQ(Receive(0), "K");
}

// Delay(ms), checked to have lasted all of it; the waits it slept in.
long WaitsOfAWholeDelay(int ms) {
  const long before = ThreadWaits();
  const Clock::time_point start = Clock::now();
  Delay(ms);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(ms));
  return ThreadWaits() - before;
}

TEST_F(DriverTest, AKeyDuringADelayIsSeenAfterItAndTheDelayStaysWhole) {
  const SocketLine line = OpenSocketPort();
  posix::DrainSignalWake();  // a signal that an earlier test raised
  // The caller's key comes as the delay goes to sleep.
  BeforeNextWait([&] { WriteAll(line.caller, "K"); });
  const long waited = WaitsOfAWholeDelay(80);
  // The key ends the first wait; the rest of the delay is one more.
  EXPECT_EQ(waited, 2) << "the rest of the delay was not slept once";
  EXPECT_EQ(Call(0x03, 0) & kDataWaiting, kDataWaiting);
  EXPECT_EQ(Receive(0), "K");
}

TEST_F(DriverTest, AnAnswerToOutputWakesNoDelayAndIsSeenAfterIt) {
  const SocketLine line = OpenSocketPort();
  posix::DrainSignalWake();  // a signal that an earlier test raised
  Send(0, "Menu");
  // The caller answers what the delay's flush sent as the delay goes to
  // sleep.
  BeforeNextWait([&] { WriteAll(line.caller, "K"); });
  EXPECT_EQ(WaitsOfAWholeDelay(80), 1) << "the answer woke the delay";
  EXPECT_EQ(ReadFor(line.caller, 50), "Menu");
  EXPECT_EQ(Call(0x03, 0) & kDataWaiting, kDataWaiting);
  EXPECT_EQ(Receive(0), "K");
  // The next delay watches the line again: a key ends its first wait.
  BeforeNextWait([&] { WriteAll(line.caller, "L"); });
  const long before_next = ThreadWaits();
  Delay(80);
  EXPECT_EQ(ThreadWaits() - before_next, 2);
  EXPECT_EQ(Receive(0), "L");
}

// The farewell's and the fatal error's delays, longer than a look at the
// lines may be apart.
constexpr int kLongDelayMs = 600;

TEST_F(DriverTest, ALongDelayIsOneWaitOnAQuietLineOrWithNoLine) {
  posix::DrainSignalWake();
  for (const bool with_line : {true, false}) {
    SCOPED_TRACE(with_line ? "a socket line" : "no line");
    if (with_line) OpenSocketPort();
    EXPECT_EQ(WaitsOfAWholeDelay(kLongDelayMs), 1);
    if (with_line) {
      EXPECT_NE(Call(0x03, 0) & kCarrier, 0);
      Call(0x05, 0);
    }
  }
}

TEST_F(DriverTest, ALongDelayEndsInItsFirstWaitWhenTheCallerHangsUp) {
  const SocketLine line = OpenSocketPort("", kCallerEndOpen);
  posix::DrainSignalWake();
  BeforeNextWait([&] { ::close(line.caller); });
  const long waits = ThreadWaits();
  const Clock::time_point start = Clock::now();
  Delay(20000);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(ThreadWaits() - waits, 1);
  EXPECT_EQ(Call(0x03, 0) & kCarrier, 0);
}

TEST_F(DriverTest, ALongDelayStaysWholeWhileTheCallerSendsMoreThanIsHeld) {
  const SocketLine line = OpenSocketPort();
  posix::DrainSignalWake();
  // More than the receive buffer takes, so that the line stays readable.
  ASSERT_EQ(::fcntl(line.caller, F_SETFL, O_NONBLOCK), 0);
  const std::string block(4096, 'k');
  std::size_t sent = 0;
  while (::write(line.caller, block.data(), block.size()) > 0)
    sent += block.size();
  ASSERT_GT(sent, std::size_t{128 * 1024});
  // Woken once, then looked at every 250 ms, never spinning.
  EXPECT_LE(WaitsOfAWholeDelay(kLongDelayMs), 1 + kLongDelayMs / 250 + 1);
  EXPECT_NE(Call(0x03, 0) & kCarrier, 0);
}

TEST_F(DriverTest, AnInheritedLinesNumberReusedAfterItsReleaseIsWatchedAnew) {
  const SocketLine first = OpenSocketPort();
  Delay(1);  // the line is watched through a delay
  Call(0x05, 0);
  // The BBS closes the number and passes another file under it.
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  Forget(first.door);
  ASSERT_EQ(::dup2(pair[0], first.door), first.door);
  ::close(pair[0]);
  Keep(first.door);
  Keep(pair[1]);
  ASSERT_EQ(Call(0x04, 0), 0x1954);
  WriteAll(pair[1], "K");
  Delay(1);
  EXPECT_EQ(Call(0x03, 0) & kDataWaiting, kDataWaiting);
  EXPECT_EQ(Receive(0), "K");
}

TEST_F(DriverTest, SocketEndOfFileDropsCarrier) {
  const SocketLine line = OpenSocketPort();
  ::shutdown(line.caller, SHUT_WR);
  EXPECT_LT(TimeToCarrierLoss(0), kSeenByAProbe);
}

TEST_F(DriverTest, WriteToAClosedSocketDropsCarrierAndSigpipeDoesNotEndUs) {
  const SocketLine line = OpenSocketPort("", kCallerEndOpen);
  ::close(line.caller);
  // Straight to the write, before any probe can see the end of file.
  std::string text(5000, 'w');
  for (const char c : text) {
    FossilRegisters r;
    r.ah = 0x01;
    r.al = static_cast<std::uint8_t>(c);
    FossilInterrupt(r);
  }
  posix::DriverFlush();
  EXPECT_EQ(Call(0x03, 0) & kCarrier, 0);
}

TEST_F(DriverTest, TcpLineConnectsAtInitAndClosesAtRelease) {
  LoopbackListener listener;
  Map(2, listener.Line());
  EXPECT_EQ(Call(0x03, 1) & kCarrier, 0) << "no connection before 04h";
  ASSERT_EQ(Call(0x04, 1), 0x1954);
  const int peer = Keep(listener.Accept(1000));
  ASSERT_GE(peer, 0);

  Send(1, "hello\r\n");
  posix::DriverFlush();
  EXPECT_EQ(ReadFor(peer, 50), "hello\r\n");
  WriteAll(peer, "q");
  ASSERT_TRUE(DataArrives(1));
  EXPECT_EQ(Receive(1), "q");

  Send(1, "bye");
  Call(0x05, 1);
  char buffer[16];
  ASSERT_EQ(::read(peer, buffer, sizeof buffer), 3) << "written at release";
  EXPECT_EQ(::read(peer, buffer, sizeof buffer), 0) << "then closed";
}

TEST_F(DriverTest, RefusedTcpConnectionIsInitFailure) {
  LoopbackListener listener;
  listener.Close();
  Map(1, listener.Line());
  EXPECT_NE(Call(0x04, 0), 0x1954);
  EXPECT_EQ(Call(0x03, 0) & kCarrier, 0);
  Map(1, "tcp:localhost:" + std::to_string(listener.port()));
  EXPECT_NE(Call(0x04, 0), 0x1954);
}

TEST_F(DriverTest, ConnectionResetDropsCarrier) {
  LoopbackListener listener;
  Map(1, listener.Line());
  ASSERT_EQ(Call(0x04, 0), 0x1954);
  const int peer = listener.Accept(1000);
  const linger abort{1, 0};  // close with a reset
  ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  ::close(peer);
  EXPECT_LT(TimeToCarrierLoss(0), kSeenByAProbe);
}

TEST_F(DriverTest, UnixSocketLine) {
  char dir[] = "/tmp/driver_test_XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/node2";
  const int listener = Keep(::socket(AF_UNIX, SOCK_STREAM, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(
      ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address),
      0);
  ASSERT_EQ(::listen(listener, 1), 0);

  Map(1, "unix:" + path + "-missing");
  EXPECT_NE(Call(0x04, 0), 0x1954);
  Map(1, "unix:" + path);
  ASSERT_EQ(Call(0x04, 0), 0x1954);
  const int peer = Keep(::accept(listener, nullptr, nullptr));
  Send(0, "menu");
  posix::DriverFlush();
  EXPECT_EQ(ReadFor(peer, 50), "menu");
  WriteAll(peer, "B");
  ASSERT_TRUE(DataArrives(0));
  EXPECT_EQ(Receive(0), "B");
  Forget(peer);
  EXPECT_LT(TimeToCarrierLoss(0), kSeenByAProbe);
  ::unlink(path.c_str());
  ::rmdir(dir);
}

TEST_F(DriverTest, TelnetLineDoublesIacOutAndDecodesIn) {
  const SocketLine line = OpenSocketPort(",telnet");
  Send(0, "a\377b");
  posix::DriverFlush();
  EXPECT_EQ(ReadFor(line.caller, 50), "a\377\377b");

  // Only negotiation: nothing waiting.
  WriteAll(line.caller, "\377\373\001\377\375\003");
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(Call(0x03, 0) & kDataWaiting, 0);
  WriteAll(line.caller, std::string("x\r\0y\r\n\377\377", 8));
  ASSERT_TRUE(DataArrives(0));
  EXPECT_EQ(Receive(0), "x\ry\r\377");
}

TEST_F(DriverTest, MalformedMapIsInitFailure) {
  Map(1, "fd:notanumber");
  EXPECT_NE(Call(0x04, 0), 0x1954);
  Map(1, "fd:999");  // not open
  EXPECT_NE(Call(0x04, 0), 0x1954);
  // The door's own, as its close-on-exec shows: never one the BBS passed.
  int own[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, own), 0);
  Keep(own[0]);
  Keep(own[1]);
  Map(1, "fd:" + std::to_string(own[0]));
  EXPECT_NE(Call(0x04, 0), 0x1954);
  Map(1, "/nonexistent/tty");
  EXPECT_NE(Call(0x04, 0), 0x1954);
  EXPECT_EQ(Call(0x03, 0) & kCarrier, 0);
}

// Runs body in a child process and gives its exit status; the child's
// failures show as a non-zero code.
template <typename Body>
int InChild(Body body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    body();
    std::_Exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Enter from the caller as CR LF or CR NUL, split over two reads, on every
// kind of line: each is one CR.
constexpr std::string_view kEnterFirst = "a\r";
constexpr std::string_view kEnterRest{"\nb\r\0c\r\n\r\n", 9};
constexpr std::string_view kEnterKeys = "a\rb\rc\r\r";

// Sends the caller's Enter keys in two pieces; what the driver hands on.
std::string EnterKeysReceived(int caller, std::uint16_t dx) {
  WriteAll(caller, kEnterFirst);
  if (!DataArrives(dx)) return "nothing came";
  std::string got = Receive(dx);
  WriteAll(caller, kEnterRest);
  if (!DataArrives(dx)) return got + "; nothing more came";
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return got + Receive(dx);
}

TEST_F(DriverTest, CrLfAndCrNulAreOneEnterOnEveryKindOfLine) {
  // The serial device stands in as a pseudo-terminal by its path.
  for (const char* kind : {"device", "fd", "fd,telnet", "tcp", "unix"}) {
    SCOPED_TRACE(kind);
    const std::string name = kind;
    int caller = -1;
    std::optional<LoopbackListener> listener;
    std::string unix_path;
    int unix_listener = -1;
    if (name == "device") {
      Pty pty = KeepPty();
      Cooked(pty.slave);
      caller = pty.master;
      Map(1, pty.path);
    } else if (name.starts_with("fd")) {
      int pair[2];
      ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
      Keep(pair[0]);
      caller = Keep(pair[1]);
      Map(1, "fd:" + std::to_string(pair[0]) +
                 (name == "fd,telnet" ? ",telnet" : ""));
    } else if (name == "tcp") {
      listener.emplace();
      Map(1, listener->Line());
    } else {
      unix_path = "/tmp/driver_test_enter_" + std::to_string(::getpid());
      unix_listener = Keep(::socket(AF_UNIX, SOCK_STREAM, 0));
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strcpy(address.sun_path, unix_path.c_str());
      ::unlink(unix_path.c_str());
      ASSERT_EQ(::bind(unix_listener, reinterpret_cast<sockaddr*>(&address),
                       sizeof address),
                0);
      ASSERT_EQ(::listen(unix_listener, 1), 0);
      Map(1, "unix:" + unix_path);
    }
    ASSERT_EQ(Call(0x04, 0), 0x1954);
    if (listener) caller = Keep(listener->Accept(1000));
    if (unix_listener >= 0) {
      caller = Keep(::accept(unix_listener, nullptr, nullptr));
      ::unlink(unix_path.c_str());
    }
    ASSERT_GE(caller, 0);
    EXPECT_EQ(EnterKeysReceived(caller, 0), kEnterKeys);
    Call(0x05, 0);
  }
}

TEST_F(DriverTest, CrLfAndCrNulAreOneEnterOnStdio) {
  Pty pty = KeepPty();
  Cooked(pty.slave);
  const int code = InChild([&] {
    ::dup2(pty.slave, STDIN_FILENO);
    ::dup2(pty.slave, STDOUT_FILENO);
    ::setenv("FOSSIL_COM1", "stdio", 1);
    posix::SettingsLoad();
    if (Call(0x04, 0) != 0x1954) std::_Exit(10);
    std::_Exit(EnterKeysReceived(pty.master, 0) == kEnterKeys ? 0 : 11);
  });
  EXPECT_EQ(code, 0);
}

TEST_F(DriverTest, StdioLineOnACookedPtyIsRawAndRestoredAtProgramExit) {
  Pty pty = KeepPty();
  const termios before = Cooked(pty.slave);
  const int code = InChild([&] {
    ::dup2(pty.slave, STDIN_FILENO);
    ::dup2(pty.slave, STDOUT_FILENO);
    if (posix::StdioIsMapped()) std::_Exit(10);
    ::setenv("FOSSIL_COM1", "stdio", 1);
    posix::SettingsLoad();
    if (!posix::StdioIsMapped()) std::_Exit(11);
    if (posix::StdioLineOpen()) std::_Exit(12);
    if (Call(0x04, 0) != 0x1954) std::_Exit(13);
    if (!posix::StdioLineOpen()) std::_Exit(14);
    // The caller types once the line is raw: no echo, no line editing.
    if (::write(pty.master, "k", 1) != 1) std::_Exit(16);
    if (!DataArrives(0) || Receive(0) != "k") std::_Exit(15);
    Send(0, "A\nB");
    ProgramExit(3);  // no 05h: the exit releases the line
  });
  EXPECT_EQ(code, 3);
  EXPECT_EQ(ReadFor(pty.master, 50), "A\nB") << "raw output, flushed at exit";
  termios after;
  ::tcgetattr(pty.slave, &after);
  EXPECT_TRUE(SameSettings(before, after));
}

TEST_F(DriverTest, StdioLineIsGivenBackAtDeinit) {
  Pty pty = KeepPty();
  const termios before = Cooked(pty.slave);
  const int code = InChild([&] {
    ::dup2(pty.slave, STDIN_FILENO);
    ::dup2(pty.slave, STDOUT_FILENO);
    ::setenv("FOSSIL_COM2", "stdio", 1);
    posix::SettingsLoad();
    if (Call(0x04, 1) != 0x1954) std::_Exit(13);
    Send(1, "bye");
    Call(0x05, 1);
    // The terminal is still the caller's: the closing lines stay off it.
    if (!posix::StdioLineOpen()) std::_Exit(14);
    termios now;
    ::tcgetattr(STDIN_FILENO, &now);
    if (!SameSettings(before, now)) std::_Exit(15);
    if (::write(STDOUT_FILENO, "\n", 1) != 1) std::_Exit(16);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadFor(pty.master, 50), "bye\r\n") << "cooked again after 05h";
}

TEST_F(DriverTest, DeviceLineIsReleasedAtProgramExit) {
  Pty pty = KeepPty();
  const termios before = Cooked(pty.slave);
  const int code = InChild([&] {
    ::setenv("FOSSIL_COM1", pty.path.c_str(), 1);
    posix::SettingsLoad();
    if (Call(0x04, 0) != 0x1954) std::_Exit(13);
    Send(0, "last\n");
    ProgramExit(1);
  });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(ReadFor(pty.master, 50), "last\n");
  termios after;
  ::tcgetattr(pty.slave, &after);
  EXPECT_TRUE(SameSettings(before, after));
}

TEST_F(DriverTest, HangUpSignalDropsCarrier) {
  Pty pty = KeepPty();
  for (const int signal_number : {SIGHUP, SIGTERM}) {
    const int code = InChild([&] {
      posix::InstallSignalHandlers();
      ::setenv("FOSSIL_COM1", pty.path.c_str(), 1);
      posix::SettingsLoad();
      if (Call(0x04, 0) != 0x1954) std::_Exit(13);
      if ((Call(0x03, 0) & kCarrier) == 0) std::_Exit(14);
      ::raise(signal_number);
      if ((Call(0x03, 0) & kCarrier) != 0) std::_Exit(15);
      if ((Call(0x01, 0, 'x') & kNoCharacter) == 0) std::_Exit(16);
    });
    EXPECT_EQ(code, 0) << signal_number;
  }
}

TEST_F(DriverTest,
       Door32TakesTheDropFilesDescriptorOnlyIfItIsAConnectedSocket) {
  int stream[2], datagram[2], pipe_ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, stream), 0);
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM, 0, datagram), 0);
  ASSERT_EQ(::pipe(pipe_ends), 0);
  for (const int fd : {stream[0], stream[1], datagram[0], datagram[1],
                       pipe_ends[0], pipe_ends[1]})
    Keep(fd);
  const int listening = Keep(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(
      ::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address),
      0);
  ASSERT_EQ(::listen(listening, 1), 0);
  const Pty pty = KeepPty();
  const int null = Keep(::open("/dev/null", O_RDWR));
  // A number well above what the test opens meanwhile, left closed.
  const int closed = ::fcntl(stream[0], F_DUPFD, 500);
  ::close(closed);
  // The same socket as one the door opened itself: close-on-exec.
  const int own = Keep(::fcntl(stream[0], F_DUPFD_CLOEXEC, 0));

  struct Case {
    const char* what;
    int handle;
    std::string reason;  // empty: the descriptor is taken
  };
  const auto name = [](int fd) { return "descriptor " + std::to_string(fd); };
  const Case cases[] = {
      {"a connected stream socket", stream[0], ""},
      {"a listening socket", listening,
       name(listening) + " is a socket with nobody at its other end"},
      {"a datagram socket", datagram[0],
       name(datagram[0]) + " is not a stream socket"},
      {"a pipe", pipe_ends[0], name(pipe_ends[0]) + " is not a socket"},
      {"a descriptor not open", closed, name(closed) + " is not open"},
      {"a descriptor of the door's own", own, name(own) + " is the door's own"},
      {"none", -1, "the drop file names no descriptor"},
  };
  for (const Case& c : cases) {
    for (const bool terminal : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (terminal ? ", on a terminal" : ""));
      // The choice looks at standard input: made in a child, whose standard
      // input the test sets, and told back through a pipe.
      Pipe told;
      const int code = InChild([&] {
        ::dup2(terminal ? pty.slave : null, STDIN_FILENO);
        posix::PortMapping mapping =
            *posix::ParsePortMapping(1, "door32,telnet");
        std::string account;
        const bool chosen =
            posix::ChooseDoor32Line(&mapping, c.handle, &account);
        account += mapping.telnet ? " telnet" : "";
        if (::write(told.write, account.data(), account.size()) < 0)
          std::_Exit(10);
        if (!chosen) std::_Exit(1);
        std::_Exit(
            mapping.kind == posix::LineKind::kFd && mapping.fd == c.handle ? 2
            : mapping.kind == posix::LineKind::kStdio                      ? 3
                                                                           : 4);
      });
      told.CloseWrite();
      const std::string account = told.ReadAll();
      if (c.reason.empty()) {
        EXPECT_EQ(code, 2);
        EXPECT_EQ(
            account,
            name(c.handle) + " from the drop file, a connected socket telnet");
      } else if (terminal) {
        EXPECT_EQ(code, 3);
        EXPECT_EQ(account, "standard input and output, a terminal (" +
                               c.reason + ") telnet");
      } else {
        EXPECT_EQ(code, 1);
        EXPECT_EQ(account,
                  c.reason + ", and standard input is not a terminal telnet");
      }
    }
  }
}

TEST_F(DriverTest, Door32LineCarriesTheDropFilesSocketAndRefusesTheRest) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  Keep(pair[0]);
  Keep(pair[1]);
  const int null = Keep(::open("/dev/null", O_RDWR));
  const int code = InChild([&] {
    ::dup2(null, STDIN_FILENO);
    ::setenv("FOSSIL_COM1", "door32,telnet", 1);
    posix::SettingsLoad();
    FossilDropFileHandle(-1);
    if (Call(0x04, 0) == 0x1954) std::_Exit(10);
    FossilDropFileHandle(pair[0]);
    if (Call(0x04, 0) != 0x1954) std::_Exit(11);
    // Raw telnet: a 255 doubled out, a command taken out of what comes in.
    Send(0, "\377A");
    posix::DriverFlush();
    if (ReadFor(pair[1], 50) != "\377\377A") std::_Exit(12);
    WriteAll(pair[1], std::string("\377\361k", 3));
    if (!DataArrives(0) || Receive(0) != "k") std::_Exit(13);
  });
  EXPECT_EQ(code, 0);
}

TEST_F(DriverTest, FatalSignalPutsTheTerminalBack) {
  Pty pty = KeepPty();
  const termios before = Cooked(pty.slave);
  const int code = InChild([&] {
    posix::InstallSignalHandlers();
    ::setenv("FOSSIL_COM1", pty.path.c_str(), 1);
    posix::SettingsLoad();
    if (Call(0x04, 0) != 0x1954) std::_Exit(13);
    ::raise(SIGABRT);
  });
  EXPECT_EQ(code, 128 + SIGABRT);
  termios after;
  ::tcgetattr(pty.slave, &after);
  EXPECT_TRUE(SameSettings(before, after));
}

}  // namespace
}  // namespace platform
