// SPDX-License-Identifier: MIT
// The local console on Linux: the controlling terminal before the banner,
// standard output after it, and the keyboard on standard input.

#include "platform/console.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/dos_error.h"
#include "platform/posix/console.h"
#include "platform/posix/driver.h"
#include "platform/posix/driver_port_map.h"
#include "platform/posix/local_screen.h"
#include "platform/posix/signals.h"
#include "platform/system.h"

namespace platform {
namespace {

// How long the bytes of a key's escape sequence may take to follow the ESC
// before the ESC counts as the Esc key on its own.
constexpr int kEscapeWaitMs = 50;
constexpr std::size_t kFlushAt = 4096;
constexpr char kEsc = 27;
constexpr char kCtrlC = 3;

// The extended keys of the PC keyboard and the terminal sequences that send
// them: ESC [ letter or ESC O letter (with or without modifier parameters),
// ESC [ number ~, and the Linux console's ESC [ [ letter for F1-F5.
struct ExtendedKey {
  char letter;   // ESC [ letter, ESC O letter; 0: none
  int number;    // ESC [ number ~; 0: none
  char console;  // ESC [ [ letter; 0: none
  unsigned char scan;
};

// clang-format off
constexpr ExtendedKey kExtendedKeys[] = {
  // letter number console scan       key
    {'A',    0,     0,      72},  //  Up
    {'B',    0,     0,      80},  //  Down
    {'D',    0,     0,      75},  //  Left
    {'C',    0,     0,      77},  //  Right
    {'H',    1,     0,      71},  //  Home
    {0,      7,     0,      71},  //  Home (rxvt)
    {'F',    4,     0,      79},  //  End
    {0,      8,     0,      79},  //  End (rxvt)
    {0,      5,     0,      73},  //  PgUp
    {0,      6,     0,      81},  //  PgDn
    {0,      2,     0,      82},  //  Ins
    {0,      3,     0,      83},  //  Del
    {'P',   11,   'A',      59},  //  F1
    {'Q',   12,   'B',      60},  //  F2
    {'R',   13,   'C',      61},  //  F3
    {'S',   14,   'D',      62},  //  F4
    {0,     15,   'E',      63},  //  F5
    {0,     17,     0,      64},  //  F6
    {0,     18,     0,      65},  //  F7
    {0,     19,     0,      66},  //  F8
    {0,     20,     0,      67},  //  F9
    {0,     21,     0,      68},  //  F10
};
// clang-format on

// The scan code for the key, or 0 when it is none of the table's.
unsigned char ScanOf(char ExtendedKey::*column, char value) {
  for (const ExtendedKey& key : kExtendedKeys)
    if (key.*column == value) return key.scan;
  return 0;
}

unsigned char ScanOfNumber(int number) {
  for (const ExtendedKey& key : kExtendedKeys)
    if (key.number == number) return key.scan;
  return 0;
}

struct Escape {
  enum Kind {
    kIncomplete,  // more bytes may still come
    kKey,         // an extended key: scan
    kUnknown,     // a whole sequence of no key we know: dropped
    kNone,        // ESC followed by something else: the Esc key itself
  } kind;
  std::size_t length = 0;
  unsigned char scan = 0;
};

// Reads the escape sequence at the start of in (in[0] is ESC).
Escape ParseEscape(std::string_view in) {
  if (in.size() < 2) return {Escape::kIncomplete};
  if (in[1] == 'O') {
    if (in.size() < 3) return {Escape::kIncomplete};
    const unsigned char scan = ScanOf(&ExtendedKey::letter, in[2]);
    return {scan ? Escape::kKey : Escape::kUnknown, 3, scan};
  }
  if (in[1] != '[') return {Escape::kNone};
  if (in.size() < 3) return {Escape::kIncomplete};
  if (in[2] == '[') {
    if (in.size() < 4) return {Escape::kIncomplete};
    const unsigned char scan = ScanOf(&ExtendedKey::console, in[3]);
    return {scan ? Escape::kKey : Escape::kUnknown, 4, scan};
  }
  // Parameter bytes, intermediate bytes, then one final byte.
  std::size_t end = 2;
  while (end < in.size() && in[end] >= 0x30 && in[end] <= 0x3F) ++end;
  while (end < in.size() && in[end] >= 0x20 && in[end] <= 0x2F) ++end;
  if (end == in.size()) {
    return {end < 32 ? Escape::kIncomplete : Escape::kUnknown, end};
  }
  const char final_byte = in[end];
  if (final_byte < 0x40 || final_byte > 0x7E) return {Escape::kUnknown, end};
  unsigned char scan = 0;
  if (final_byte == '~') {
    int number = 0;
    for (std::size_t i = 2; i < end && in[i] >= '0' && in[i] <= '9'; ++i)
      number = number * 10 + (in[i] - '0');
    scan = ScanOfNumber(number);
  } else {
    // Modifier parameters (ESC [ 1 ; 5 A for Ctrl-Up) leave the key as it is.
    scan = ScanOf(&ExtendedKey::letter, final_byte);
  }
  return {scan ? Escape::kKey : Escape::kUnknown, end + 1, scan};
}

std::int64_t NowMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

struct Output {
  int fd = -1;
  bool gone = false;  // a screen that vanished loses its copy, not the door
  posix::LocalScreen screen;  // what a terminal needs of the bytes
};

struct Console {
  bool started = false;
  // Some FOSSIL_COM<n> is stdio; the environment does not change in a run.
  bool stdio_mapped = false;
  Output direct;  // the screen before the re-open
  Output standard{STDOUT_FILENO, false, {}};
  bool reopened = false;
  std::string pending;  // local output not yet written

  bool raw = false;
  termios saved{};
  bool line_open = false;
  bool input_ended = false;
  bool break_pending = false;
  std::string input;      // bytes read from the keyboard, not yet keys
  std::deque<char> keys;  // keys ready to be read
  std::int64_t escape_deadline = -1;  // when a lone ESC becomes the Esc key
};

Console& LocalConsole() {
  static Console console;
  return console;
}

void WriteAll(Output& out, std::string_view bytes) {
  while (!bytes.empty() && !out.gone) {
    const ssize_t put = ::write(out.fd, bytes.data(), bytes.size());
    if (put > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(put));
    } else if (put < 0 && errno == EINTR) {
      continue;
    } else if (put < 0 && errno == EAGAIN) {
      // Someone made the descriptor non-blocking: wait a little for room.
      pollfd room{out.fd, POLLOUT, 0};
      if (::poll(&room, 1, 1000) <= 0) return;
    } else {
      out.gone = true;
    }
  }
}

Output& Target() {
  Console& c = LocalConsole();
  return c.reopened ? c.standard : c.direct;
}

void FlushLocal() {
  Console& c = LocalConsole();
  if (c.pending.empty()) return;
  Output& out = Target();
  WriteAll(out, out.screen.Translate(c.pending));
  c.pending.clear();
}

void Start() {
  Console& c = LocalConsole();
  if (c.started) return;
  c.started = true;
  c.direct.fd = ::open("/dev/tty", O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (c.direct.fd < 0) c.direct.fd = STDERR_FILENO;
  // With a port on standard input and output the terminal is the BBS's,
  // which takes code page 437 from the door whatever it shows its sysop.
  c.stdio_mapped = posix::StdioIsMapped();
  const bool sysop_screen = !c.stdio_mapped;
  const bool utf8 = posix::LocaleIsUtf8();
  c.direct.screen =
      posix::LocalScreen(sysop_screen && ::isatty(c.direct.fd), utf8);
  c.standard.screen =
      posix::LocalScreen(sysop_screen && ::isatty(STDOUT_FILENO), utf8);
  if (::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &c.saved) == 0) {
    termios raw = c.saved;
    // Keys one at a time and unechoed; Ctrl-C comes as byte 3, Enter as 13.
    // Output processing stays as it was for the sysop's screen.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &=
        ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    posix::RestoreOnFatalSignal(STDIN_FILENO, c.saved);
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
      c.raw = true;
    } else {
      posix::ForgetOnFatalSignal(STDIN_FILENO);
    }
  }
}

// True when the keyboard is the caller's line (remote mode over standard
// input and output): the console must not read it.
bool KeyboardIsTheLine() { return posix::StdioLineOpen(); }

// Waits up to timeout_ms (-1: without limit) for keyboard bytes or a signal,
// and takes what has arrived.
void Pump(int timeout_ms) {
  Console& c = LocalConsole();
  const bool read_keyboard = !c.input_ended && !KeyboardIsTheLine();
  if (!read_keyboard && timeout_ms == 0) {
    // No keyboard to look at: the flag says whether Ctrl-C came, and the
    // next pause empties the wake-up descriptor.
    if (posix::TakeInterrupt()) c.break_pending = true;
    return;
  }
  pollfd fds[2] = {{read_keyboard ? STDIN_FILENO : -1, POLLIN, 0},
                   {posix::SignalWakeFd(), POLLIN, 0}};
  const int ready = ::poll(fds, 2, timeout_ms);
  if (ready > 0 && fds[1].revents != 0) posix::DrainSignalWake();
  if (ready > 0 && fds[0].revents != 0) {
    char bytes[256];
    const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (got > 0) {
      c.input.append(bytes, static_cast<std::size_t>(got));
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      // End of file, a terminal hung up (EIO), a closed descriptor: the
      // keyboard is gone for good and is never read again.
      c.input_ended = true;
    }
  }
  if (posix::TakeInterrupt()) c.break_pending = true;
}

// Turns the bytes read so far into keys, as far as they can be told.
void Decode() {
  Console& c = LocalConsole();
  while (!c.input.empty()) {
    const char byte = c.input.front();
    if (byte == kCtrlC) {
      c.break_pending = true;
      c.input.erase(0, 1);
      continue;
    }
    if (byte != kEsc) {
      c.keys.push_back(byte);
      c.input.erase(0, 1);
      continue;
    }
    const Escape escape = ParseEscape(c.input);
    switch (escape.kind) {
      case Escape::kIncomplete:
        if (c.escape_deadline < 0) c.escape_deadline = NowMs() + kEscapeWaitMs;
        if (!c.input_ended && NowMs() < c.escape_deadline) return;
        c.keys.push_back(kEsc);  // a lone ESC, or one whose rest never came
        c.input.erase(0, 1);
        break;
      case Escape::kKey:
        c.keys.push_back('\0');
        c.keys.push_back(static_cast<char>(escape.scan));
        c.input.erase(0, escape.length);
        break;
      case Escape::kUnknown:
        c.input.erase(0, escape.length);
        break;
      case Escape::kNone:
        c.keys.push_back(kEsc);
        c.input.erase(0, 1);
        break;
    }
    c.escape_deadline = -1;
  }
}

// Milliseconds until an ESC waiting for the rest of its sequence is decided.
int EscapeWaitLeft() {
  const Console& c = LocalConsole();
  if (c.escape_deadline < 0) return -1;
  const std::int64_t left = c.escape_deadline - NowMs();
  return left > 0 ? static_cast<int>(left) : 0;
}

// The keyboard is the only user in local mode: when it has gone, or the
// terminal hung up, the visit is over.
bool LocalUserGone() {
  const Console& c = LocalConsole();
  return !c.line_open && (c.input_ended || posix::HangUpSignalled());
}

[[noreturn]] void ActOnBreak() {
  LocalConsole().break_pending = false;
  LocalWrite("^C\r\n");
  ProgramExit(255);
}

}  // namespace

namespace posix {

void ConsoleShutdown() {
  FlushLocal();
  Console& c = LocalConsole();
  if (c.raw) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &c.saved);
    ForgetOnFatalSignal(STDIN_FILENO);
  }
  c.raw = false;
}

void ConsoleNoteLineOpen(bool open) { LocalConsole().line_open = open; }

}  // namespace posix

void LocalWrite(std::string_view bytes) {
  Console& c = LocalConsole();
  if (c.reopened) {
    // The echo of every byte sent comes this way, one byte at a time.
    if (posix::StdioLineOpen()) return;  // it would reach the caller twice
    c.pending.append(bytes);
    if (c.pending.size() >= kFlushAt) FlushLocal();
    return;
  }
  Start();
  // Before the banner a Ctrl-C typed or signalled stops the next write.
  if (!c.stdio_mapped) {
    Pump(0);
    Decode();
  } else if (posix::TakeInterrupt()) {
    c.break_pending = true;
  }
  if (c.break_pending) ActOnBreak();
  // The screen the program sees is the caller's: not a byte goes there.
  if (c.stdio_mapped) return;
  c.pending.append(bytes);
  if (c.pending.size() >= kFlushAt) FlushLocal();
}

void LocalReopenOnStdout() {
  Start();
  FlushLocal();
  if (::fcntl(STDOUT_FILENO, F_GETFL) < 0)
    RuntimeError(DosOpenError(errno));
  LocalConsole().reopened = true;
}

void LocalClearScreen() { LocalWrite("\033[2J\033[H"); }

bool LocalKeyPressed() {
  Start();
  Console& c = LocalConsole();
  Pump(0);
  Decode();
  // A keyboard that is gone has no key: only a blocking read, which local
  // mode makes, ends the program for it. Ctrl-C ends it at the read that
  // follows.
  return c.break_pending || !c.keys.empty();
}

char LocalReadKey() {
  Start();
  FlushLocal();
  posix::DriverFlush();
  Console& c = LocalConsole();
  for (;;) {
    Decode();
    if (c.break_pending) ActOnBreak();
    if (!c.keys.empty()) {
      const char key = c.keys.front();
      c.keys.pop_front();
      return key;
    }
    if (LocalUserGone()) ProgramExit(1);
    Pump(EscapeWaitLeft());
  }
}

void Delay(int milliseconds) {
  FlushLocal();
  posix::DriverFlush();
  const std::int64_t end = NowMs() + milliseconds;
  for (;;) {
    if (!LocalConsole().line_open && posix::HangUpSignalled()) ProgramExit(1);
    const std::int64_t left = end - NowMs();
    if (left <= 0) return;
    pollfd wake{posix::SignalWakeFd(), POLLIN, 0};
    if (::poll(&wake, 1, static_cast<int>(left)) > 0) posix::DrainSignalWake();
  }
}

}  // namespace platform
