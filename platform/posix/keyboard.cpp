// SPDX-License-Identifier: MIT
// The local keyboard on Linux: standard input, raw while the program runs,
// its bytes made keys (key_decoder.cpp), Ctrl-Break, and the wait for a
// key, which ends a local visit once the keyboard or terminal has gone.

#include "platform/posix/keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>

#include "platform/console.h"
#include "platform/posix/driver.h"
#include "platform/posix/key_decoder.h"
#include "platform/posix/local_output.h"
#include "platform/posix/signals.h"
#include "platform/posix/system_posix.h"
#include "platform/sysop_log.h"
#include "platform/system.h"

namespace platform {
namespace {

// How long the bytes of a key's escape sequence may take to follow the ESC
// before the ESC counts as the Esc key on its own.
constexpr int kEscapeWaitMs = 50;

std::int64_t NowMs() { return posix::MonotonicUs() / 1000; }

// While the door is in the background of its terminal, a key read in local
// mode looks this often whether it has come to the foreground.
constexpr int kBackgroundLookMs = 1000;

struct Keyboard {
  bool started = false;
  bool raw = false;
  termios saved{};  // as the door found the terminal
  termios made{};   // as the door left it, raw
  // Standard input is the door's controlling terminal and another process
  // group is in its foreground: it is neither read nor changed.
  bool background = false;
  bool input_ended = false;
  bool break_pending = false;
  bool break_acted_on = false;
  std::string input;      // bytes read from the keyboard, not yet keys
  std::deque<char> keys;  // keys ready to be read
  std::int64_t escape_deadline = -1;  // when a lone ESC becomes the Esc key
  // Where input leaves off in a sequence too long for a key.
  posix::LongSequence long_sequence = posix::LongSequence::kNone;
  // The last delay saw no byte come: that stands for the key test that
  // follows it, and for nothing later.
  bool quiet_after_delay = false;
};

// Reached at every key poll.
Keyboard keyboard;

Keyboard& TheKeyboard() { return keyboard; }

// True when the keyboard is the caller's line (remote mode over standard
// input and output, or a line on standard input): the console must not
// read it.
bool KeyboardIsTheLine() {
  return posix::StdioLineOpen() || posix::KeyboardLineOpen();
}

[[gnu::hot]] bool ReadsKeyboard() {
  const Keyboard& k = TheKeyboard();
  return !k.input_ended && !k.background && !KeyboardIsTheLine();
}

// True when standard input is the door's controlling terminal with another
// process group in its foreground (a BBS started as a background job): a
// read would stop the door (SIGTTIN), and the settings are the foreground
// job's.
bool InBackground() {
  const pid_t foreground = ::tcgetpgrp(STDIN_FILENO);
  return foreground != -1 && foreground != ::getpgrp();
}

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
         a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         ::cfgetispeed(&a) == ::cfgetispeed(&b) &&
         ::cfgetospeed(&a) == ::cfgetospeed(&b);
}

// Puts a terminal on standard input into raw mode, once, unless the door is
// in its background: keys one at a time and unechoed, Ctrl-C as byte 3,
// Enter as 13; output processing stays as it was for the sysop's screen.
void MakeRawUnlessInBackground() {
  Keyboard& k = TheKeyboard();
  k.background = InBackground();
  if (k.raw || k.background || !::isatty(STDIN_FILENO) ||
      ::tcgetattr(STDIN_FILENO, &k.saved) != 0)
    return;
  termios raw = k.saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  posix::RestoreOnFatalSignal(STDIN_FILENO, k.saved);
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0 &&
      ::tcgetattr(STDIN_FILENO, &k.made) == 0) {
    k.raw = true;
  } else {
    posix::ForgetOnFatalSignal(STDIN_FILENO);
  }
}

// Waits up to timeout_ms (-1: without limit) for keyboard bytes or a signal,
// and takes what has arrived.
[[gnu::hot]] void Pump(int timeout_ms) {
  Keyboard& k = TheKeyboard();
  const bool quiet = k.quiet_after_delay;
  k.quiet_after_delay = false;
  // The keyboard is read only when no key is waiting, so what is held of it
  // stays one read's worth however fast it types (standard input /dev/zero).
  const bool read_keyboard =
      ReadsKeyboard() && k.keys.empty() && !(quiet && timeout_ms == 0);
  if (!read_keyboard && timeout_ms == 0) {
    // No keyboard to look at: the flag says whether Ctrl-C came, and the
    // next delay empties the wake-up descriptor.
    if (posix::TakeInterrupt()) k.break_pending = true;
    return;
  }
  if (posix::WaitForOrSignal(read_keyboard ? STDIN_FILENO : -1, POLLIN,
                             timeout_ms) != 0) {
    if (InBackground()) {
      // Put in the background since (the BBS's job stopped and sent on):
      // the keyboard is the foreground job's now.
      k.background = true;
    } else {
      char bytes[256];
      const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
      if (got > 0) {
        k.input.append(bytes, static_cast<std::size_t>(got));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        // End of file, a terminal hung up (EIO), a closed descriptor: the
        // keyboard is gone for good and is never read again.
        k.input_ended = true;
      }
    }
  }
  if (posix::TakeInterrupt()) k.break_pending = true;
}

// Turns the bytes read so far into keys, as far as they can be told: an
// ESC that may start a sequence waits up to kEscapeWaitMs for the rest.
[[gnu::hot]] void Decode() {
  Keyboard& k = TheKeyboard();
  if (k.input.empty()) return;
  const bool late =
      k.input_ended || (k.escape_deadline >= 0 && NowMs() >= k.escape_deadline);
  const posix::DecodedKeys decoded =
      posix::DecodeKeys(k.input, late, &k.long_sequence);
  if (decoded.ctrl_c) k.break_pending = true;
  k.keys.insert(k.keys.end(), decoded.keys.begin(), decoded.keys.end());
  k.input.erase(0, decoded.used);
  // Bytes taken decide the ESC that was waited for, if any; bytes left are
  // the start of a sequence, which waits from now on.
  if (decoded.used > 0) k.escape_deadline = -1;
  if (!k.input.empty() && k.escape_deadline < 0)
    k.escape_deadline = NowMs() + kEscapeWaitMs;
}

// Milliseconds until an ESC waiting for the rest of its sequence is decided.
int EscapeWaitLeft() {
  const Keyboard& k = TheKeyboard();
  if (k.escape_deadline < 0) return -1;
  const std::int64_t left = k.escape_deadline - NowMs();
  return left > 0 ? static_cast<int>(left) : 0;
}

// The keyboard is the only user in local mode: when it has gone, or the
// terminal hung up, the visit is over. With a line open it is the driver's
// to tell that the caller has gone.
bool LocalUserGone() {
  const Keyboard& k = TheKeyboard();
  return !posix::DriverLineOpen() &&
         (k.input_ended || posix::HangUpSignalled() ||
          posix::LocalOutputStalled());
}

[[noreturn]] void ActOnBreak() {
  TheKeyboard().break_pending = false;
  TheKeyboard().break_acted_on = true;
  LocalWrite("^C\r\n");
  SysopLogCause("Ctrl-Break at the local keyboard", kExitCtrlBreak);
  ProgramExit(kExitCtrlBreak);
}

}  // namespace

namespace posix {

[[gnu::hot]] void KeyboardStart() {
  Keyboard& k = TheKeyboard();
  if (k.started) return;
  k.started = true;
  MakeRawUnlessInBackground();
}

void KeyboardStopOnBreak(bool read_keyboard) {
  Keyboard& k = TheKeyboard();
  if (read_keyboard) {
    Pump(0);
    Decode();
  } else if (TakeInterrupt()) {
    k.break_pending = true;
  }
  if (k.break_pending) ActOnBreak();
}

bool KeyboardBreakPending() {
  Keyboard& k = TheKeyboard();
  if (TakeInterrupt()) k.break_pending = true;
  return k.break_pending || k.break_acted_on;
}

[[gnu::hot]] int KeyboardDelayFd() {
  return ReadsKeyboard() ? STDIN_FILENO : -1;
}

[[gnu::hot]] void KeyboardQuietThroughDelay(bool quiet) {
  TheKeyboard().quiet_after_delay = quiet;
}

void KeyboardShutdown() {
  Keyboard& k = TheKeyboard();
  if (k.raw) {
    // Put back only over the door's own settings: a terminal changed since
    // is another's, such as a node on the same console that found it as
    // this door made it and has put back what it found.
    termios now;
    if (::tcgetattr(STDIN_FILENO, &now) == 0 && SameSettings(now, k.made))
      ::tcsetattr(STDIN_FILENO, TCSANOW, &k.saved);
    ForgetOnFatalSignal(STDIN_FILENO);
  }
  k.raw = false;
}

}  // namespace posix

[[gnu::hot]] bool LocalKeyPressed() {
  posix::KeyboardStart();
  Keyboard& k = TheKeyboard();
  Pump(0);
  Decode();
  // A keyboard that is gone has no key: only a blocking read, which local
  // mode makes, ends the program for it. Ctrl-C ends it at the read that
  // follows.
  return k.break_pending || !k.keys.empty();
}

char LocalReadKey() {
  posix::KeyboardStart();
  posix::LocalOutputFlush();
  posix::DriverFlush();
  Keyboard& k = TheKeyboard();
  for (;;) {
    Decode();
    if (k.break_pending) ActOnBreak();
    if (!k.keys.empty()) {
      const char key = k.keys.front();
      k.keys.pop_front();
      return key;
    }
    if (LocalUserGone()) {
      SysopLogCause(posix::HangUpSignalled() ? "the local terminal hung up"
                    : posix::LocalOutputStalled()
                        ? "the local screen stalled: it took nothing for "
                          "3 minutes"
                        : "the local keyboard's input ended");
      ProgramExit(kExitError);
    }
    if (k.background) {
      // Local mode in the background: the keys are read once the door is
      // in the foreground again.
      MakeRawUnlessInBackground();
      const int left = EscapeWaitLeft();
      Pump(left < 0 || left > kBackgroundLookMs ? kBackgroundLookMs : left);
      continue;
    }
    Pump(EscapeWaitLeft());
  }
}

}  // namespace platform
