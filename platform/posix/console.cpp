// The local console on Linux: the controlling terminal before the banner,
// standard output after it, and the keyboard on standard input.

#include "platform/console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "platform/posix/posix_internal.h"
#include "platform/system.h"

namespace platform {
namespace {

struct Console {
  int direct_fd = -1;  // the screen before the re-open
  bool reopened = false;
  std::string pending;  // local output not yet written
  bool raw = false;
  termios saved{};
  bool input_ended = false;
};

volatile sig_atomic_t break_pressed = 0;

Console& C() {
  static Console console;
  return console;
}

void OnInterrupt(int) { break_pressed = 1; }

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;  // a vanished screen loses its copy, not the caller
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

int OutputFd() {
  Console& c = C();
  if (c.reopened) return STDOUT_FILENO;
  return c.direct_fd >= 0 ? c.direct_fd : STDERR_FILENO;
}

void FlushLocal() {
  Console& c = C();
  if (c.pending.empty()) return;
  WriteAll(OutputFd(), c.pending);
  c.pending.clear();
}

void Start() {
  static bool started = false;
  if (started) return;
  started = true;
  Console& c = C();
  c.direct_fd = ::open("/dev/tty", O_WRONLY | O_CLOEXEC | O_NOCTTY);
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  ::sigaction(SIGINT, &action, nullptr);
  if (::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &c.saved) == 0) {
    termios raw = c.saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IXON | ISTRIP);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) c.raw = true;
  }
}

[[noreturn]] void ActOnBreak() {
  break_pressed = 0;
  LocalWrite("^C\r\n");
  ProgramExit(255);
}

// Waits up to timeout_ms for a byte on standard input.
bool InputWaiting(int timeout_ms) {
  Console& c = C();
  if (c.input_ended) return false;
  pollfd fd{STDIN_FILENO, POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&fd, 1, timeout_ms);
  } while (ready < 0 && errno == EINTR && !break_pressed);
  return ready > 0 && (fd.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

}  // namespace

namespace posix {

void ConsoleShutdown() {
  FlushLocal();
  Console& c = C();
  if (c.raw) ::tcsetattr(STDIN_FILENO, TCSANOW, &c.saved);
  c.raw = false;
}

}  // namespace posix

void LocalWrite(std::string_view bytes) {
  Start();
  Console& c = C();
  if (!c.reopened && break_pressed) ActOnBreak();
  c.pending.append(bytes);
  if (c.pending.size() >= 4096) FlushLocal();
}

void LocalReopenOnStdout() {
  Start();
  FlushLocal();
  C().reopened = true;
}

void LocalClearScreen() { LocalWrite("\033[2J\033[H"); }

bool LocalKeyPressed() {
  Start();
  return InputWaiting(0);
}

char LocalReadKey() {
  Start();
  FlushLocal();
  posix::FossilFlush();
  for (;;) {
    if (break_pressed) ActOnBreak();
    if (!InputWaiting(-1)) {
      if (break_pressed) continue;
    }
    unsigned char byte;
    const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) ProgramExit(1);  // the local keyboard is gone
    if (byte == 3) ActOnBreak();
    return static_cast<char>(byte);
  }
}

void Delay(int milliseconds) {
  FlushLocal();
  posix::FossilFlush();
  timespec wait{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

}  // namespace platform
