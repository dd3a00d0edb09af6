// SPDX-License-Identifier: MIT
// The local keyboard on Linux: standard input, raw while the program runs,
// its bytes made keys (key_decoder.cpp), Ctrl-Break, and the waits (a key
// read, Delay), which end a local visit once the keyboard or terminal has
// gone.

#include "platform/posix/keyboard.h"

#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <deque>
#include <string>

#include "platform/console.h"
#include "platform/posix/driver.h"
#include "platform/posix/key_decoder.h"
#include "platform/posix/local_output.h"
#include "platform/posix/pause_watch.h"
#include "platform/posix/signals.h"
#include "platform/sysop_log.h"
#include "platform/system.h"

namespace platform {
namespace {

// How long the bytes of a key's escape sequence may take to follow the ESC
// before the ESC counts as the Esc key on its own.
constexpr int kEscapeWaitMs = 50;

std::int64_t NowUs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

std::int64_t NowMs() { return NowUs() / 1000; }

struct Keyboard {
  bool started = false;
  bool raw = false;
  termios saved{};
  bool input_ended = false;
  bool break_pending = false;
  std::string input;      // bytes read from the keyboard, not yet keys
  std::deque<char> keys;  // keys ready to be read
  std::int64_t escape_deadline = -1;  // when a lone ESC becomes the Esc key
  // The look at the end of the last pause found no byte: it stands for
  // the key test that follows the pause, and for nothing later.
  bool quiet_after_pause = false;
};

// Reached at every key poll.
Keyboard keyboard;

Keyboard& TheKeyboard() { return keyboard; }

// True when the keyboard is the caller's line (remote mode over standard
// input and output): the console must not read it.
bool KeyboardIsTheLine() { return posix::StdioLineOpen(); }

// Waits up to timeout_ms (-1: without limit) for keyboard bytes or a signal,
// and takes what has arrived.
[[gnu::hot]] bool ReadsKeyboard() {
  return !TheKeyboard().input_ended && !KeyboardIsTheLine();
}

[[gnu::hot]] void Pump(int timeout_ms) {
  Keyboard& k = TheKeyboard();
  const bool quiet = k.quiet_after_pause;
  k.quiet_after_pause = false;
  // The keyboard is read only when no key is waiting, so what is held of it
  // stays one read's worth however fast it types (standard input /dev/zero).
  const bool read_keyboard =
      ReadsKeyboard() && k.keys.empty() && !(quiet && timeout_ms == 0);
  if (!read_keyboard && timeout_ms == 0) {
    // No keyboard to look at: the flag says whether Ctrl-C came, and the
    // next pause empties the wake-up descriptor.
    if (posix::TakeInterrupt()) k.break_pending = true;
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
      k.input.append(bytes, static_cast<std::size_t>(got));
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      // End of file, a terminal hung up (EIO), a closed descriptor: the
      // keyboard is gone for good and is never read again.
      k.input_ended = true;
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
  const posix::DecodedKeys decoded = posix::DecodeKeys(k.input, late);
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
         (k.input_ended || posix::HangUpSignalled());
}

[[noreturn]] void ActOnBreak() {
  TheKeyboard().break_pending = false;
  LocalWrite("^C\r\n");
  SysopLogCause("Ctrl-Break at the local keyboard");
  ProgramExit(kExitCtrlBreak);
}

}  // namespace

namespace posix {

[[gnu::hot]] void KeyboardStart() {
  Keyboard& k = TheKeyboard();
  if (k.started) return;
  k.started = true;
  if (::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &k.saved) == 0) {
    termios raw = k.saved;
    // Keys one at a time and unechoed; Ctrl-C comes as byte 3, Enter as 13.
    // Output processing stays as it was for the sysop's screen.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &=
        ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    RestoreOnFatalSignal(STDIN_FILENO, k.saved);
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
      k.raw = true;
    } else {
      ForgetOnFatalSignal(STDIN_FILENO);
    }
  }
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

void KeyboardShutdown() {
  Keyboard& k = TheKeyboard();
  if (k.raw) {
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
      SysopLogCause(posix::HangUpSignalled()
                        ? "the local terminal hung up"
                        : "the local keyboard's input ended");
      ProgramExit(kExitError);
    }
    Pump(EscapeWaitLeft());
  }
}

[[gnu::hot]] void Delay(int milliseconds) {
  posix::LocalOutputFlush();
  posix::DriverFlush();
  // The pause sleeps on the signals alone: a signal ends a pause in local
  // mode. The keyboard and the lines are looked at once it is over
  // (pause_watch.h): one that is quiet then need not be asked again by the
  // key test and the status request that follow.
  pollfd wake{posix::SignalWakeFd(), POLLIN, 0};
  const std::int64_t end = NowMs() + milliseconds;
  std::int64_t left = milliseconds;
  for (;;) {
    if (!posix::DriverLineOpen() && posix::HangUpSignalled()) {
      SysopLogCause("the local terminal hung up");
      ProgramExit(kExitError);
    }
    if (left <= 0) break;
    const int ready = posix::PauseWait(&wake, 1, static_cast<int>(left));
    // A wait that timed out has waited at least as long as it was asked.
    left = ready == 0 ? 0 : end - NowMs();
    if (ready > 0) posix::DrainSignalWake();
  }
  constexpr std::size_t kLinesLooked = 4;
  pollfd looked[1 + kLinesLooked];
  looked[0] = {ReadsKeyboard() ? STDIN_FILENO : -1, POLLIN, 0};
  const std::size_t count =
      1 + posix::DriverPauseWatch(looked + 1, kLinesLooked);
  posix::PauseLook(looked, count);
  for (std::size_t i = 0; i < count; ++i)
    if (looked[i].revents != 0) looked[i].fd = -1;
  posix::DriverPauseEnd(looked + 1, count - 1);
  TheKeyboard().quiet_after_pause = looked[0].fd >= 0;
}

}  // namespace platform
