// SPDX-License-Identifier: MIT
// The local output on Linux: the controlling terminal before the banner,
// standard output after it, each translated for the sysop's screen.

#include "platform/posix/local_output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/posix/driver.h"
#include "platform/posix/driver_line.h"
#include "platform/posix/driver_port_map.h"
#include "platform/posix/keyboard.h"
#include "platform/posix/local_screen.h"
#include "platform/posix/signals.h"
#include "platform/posix/system_posix.h"
#include "platform/settings.h"
#include "platform/sysop_log.h"
#include "platform/system.h"

namespace platform {
namespace {

constexpr std::size_t kFlushAt = 4096;

struct Output {
  int fd = -1;
  bool gone = false;     // a screen that vanished loses its copy, not the door
  bool stalled = false;  // it took nothing for kStallMs: waited for no more
  // A regular file or a device that is no terminal takes everything at
  // once; a terminal, pipe or socket may not; /dev/null keeps nothing, and
  // is not written to at all. Known from the first write.
  enum class Kind {
    kUnknown,
    kTakesAll,
    kMayStall,
    kDiscards
  } kind = Kind::kUnknown;
  posix::LocalScreen screen;  // what a terminal needs of the bytes
  bool terminal = false;      // the sysop's own terminal
  // What the bytes written there left on it, for the end: a colour set,
  // text on the cursor's line, and where an escape sequence is.
  bool coloured = false;
  bool line_has_text = false;
  std::string sequence;  // from its ESC, while one is open
};

Output OutputTo(int fd) {
  Output out;
  out.fd = fd;
  return out;
}

// Follows what the bytes do to the terminal's colours and cursor line.
void Track(Output& out, std::string_view bytes) {
  for (const char c : bytes) {
    if (!out.sequence.empty()) {
      out.sequence.push_back(c);
      const auto byte = static_cast<unsigned char>(c);
      if (out.sequence.size() == 2 && c == '[') continue;
      if (byte < 0x40 || byte > 0x7E) continue;
      if (c == 'm')
        out.coloured = out.sequence != "\033[m" && out.sequence != "\033[0m";
      if (out.sequence == "\033[2J") out.line_has_text = false;
      out.sequence.clear();
    } else if (c == '\033') {
      out.sequence.push_back(c);
    } else if (c == '\n') {
      out.line_has_text = false;
    } else if (static_cast<unsigned char>(c) >= 32) {
      out.line_has_text = true;
    }
  }
}

struct LocalOutput {
  bool started = false;
  // Some FOSSIL_COM<n> is stdio, or a line that is standard output or
  // error, or one that is standard input; the environment does not change
  // in a run.
  bool stdio_mapped = false;
  bool keyboard_mapped = false;
  Output direct;  // the screen before the re-open
  Output standard = OutputTo(STDOUT_FILENO);
  bool reopened = false;
  bool copy_off = false;  // VOSK11D_LOCAL_COPY=off
  int copy_fd = -1;       // VOSK11D_LOCAL_COPY's file
  // Local output not yet written: the echo of every byte sent comes here,
  // one at a time, so a plain array.
  char pending[kFlushAt];
  std::size_t pending_size = 0;
};

// The echo of every byte sent reaches it.
LocalOutput local_output;

LocalOutput& TheLocalOutput() { return local_output; }

// Once a line has opened, the local screen is the sysop's copy of what the
// caller got, a courtesy; the caller's line is the job. A screen that stops
// taking bytes (a pipe nobody reads, a terminal stopped by Ctrl-S) must
// never hold up the visit or a hang-up: the descriptor is the BBS's too and
// stays blocking, so the copy waits for room with a bound and goes in
// pieces small enough for the room a pipe or terminal reports. What the
// screen does not take within kStallMs is dropped; while it stays stalled,
// it gets only what it takes at once.
//
// With no line (local mode, and before a line opens) the local screen is
// the only one, often the caller's own terminal under a BBS: every byte is
// waited for, until a hang-up or Ctrl-Break is signalled or the screen has
// taken nothing for as long as a line may (kStallLimitMs), when its user
// is taken to have gone.
constexpr int kStallMs = 100;
constexpr std::size_t kPiece = 256;

// The only screen took nothing for kStallLimitMs.
bool only_screen_stalled = false;

// Waits for room on the only screen; true when there is some, false when
// the wait is over: the screen went away, stalled out, or the program is
// ending on a signal (it then gets only what it takes at once).
bool WaitForTheOnlyScreen(Output& out, std::int64_t last_progress_us) {
  for (;;) {
    const bool ending =
        posix::HangUpSignalled() || posix::KeyboardBreakPending();
    const std::int64_t waited_ms =
        (posix::MonotonicUs() - last_progress_us) / 1000;
    if (!ending && waited_ms >= posix::kStallLimitMs) {
      out.gone = true;
      only_screen_stalled = true;
      return false;
    }
    const short events =
        ending ? posix::WaitForOrSignal(out.fd, POLLOUT, 0)
               : posix::WaitForOrSignal(
                     out.fd, POLLOUT,
                     static_cast<int>(posix::kStallLimitMs - waited_ms));
    if ((events & POLLOUT) != 0) return true;
    if ((events & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
      out.gone = true;  // it went away
      return false;
    }
    if (ending) return false;
  }
}

Output::Kind KindOf(int fd) {
  struct stat status;
  if (::fstat(fd, &status) != 0) return Output::Kind::kMayStall;
  // Linux's /dev/null, under whatever name: a BBS daemon's output often is.
  if (S_ISCHR(status.st_mode) && status.st_rdev == ::makedev(1, 3))
    return Output::Kind::kDiscards;
  const bool takes_all =
      S_ISREG(status.st_mode) || (S_ISCHR(status.st_mode) && !::isatty(fd));
  return takes_all ? Output::Kind::kTakesAll : Output::Kind::kMayStall;
}

void WriteAllUnlessStalled(Output& out, std::string_view bytes) {
  if (out.kind == Output::Kind::kUnknown) out.kind = KindOf(out.fd);
  if (out.kind == Output::Kind::kDiscards) return;
  // A file that takes everything is written at once, with no wait for room.
  const bool at_once = out.kind == Output::Kind::kTakesAll;
  const bool only_screen = !posix::DriverLineWasOpened();
  std::int64_t last_progress_us = posix::MonotonicUs();
  while (!bytes.empty() && !out.gone) {
    if (!at_once && only_screen) {
      if (!WaitForTheOnlyScreen(out, last_progress_us)) return;
    } else if (!at_once) {
      pollfd room{out.fd, POLLOUT, 0};
      const int ready = ::poll(&room, 1, out.stalled ? 0 : kStallMs);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0 || (room.revents & POLLOUT) == 0) {
        if (ready > 0) out.gone = true;  // POLLERR, POLLHUP: it went away
        out.stalled = true;
        return;
      }
    }
    const ssize_t put =
        ::write(out.fd, bytes.data(),
                at_once ? bytes.size() : std::min(bytes.size(), kPiece));
    if (put > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(put));
      out.stalled = false;
      if (only_screen) last_progress_us = posix::MonotonicUs();
    } else if (put < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    } else {
      out.gone = true;  // a full disk, a screen gone
    }
  }
}

Output& Target() {
  LocalOutput& o = TheLocalOutput();
  return o.reopened ? o.standard : o.direct;
}

// The sysop's setting for the local copy: "off", or a file to append it
// to (a BBS daemon's own output is no place for the echo of every screen).
void ReadCopySetting(LocalOutput& o) {
  const std::string copy = Setting("VOSK11D_LOCAL_COPY");
  if (copy.empty()) return;
  if (copy == "off") {
    o.copy_off = true;
    return;
  }
  o.copy_fd = posix::KeepAsOwnDescriptor(::open(
      copy.c_str(),
      O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644));
  if (o.copy_fd < 0) {
    SysopLog("local copy: " + copy + ": " + std::strerror(errno) +
             "; no local copy is kept");
    o.copy_off = true;
  }
}

void Start() {
  LocalOutput& o = TheLocalOutput();
  if (o.started) return;
  o.started = true;
  ReadCopySetting(o);
  o.direct.fd = posix::KeepAsOwnDescriptor(
      ::open("/dev/tty", O_WRONLY | O_CLOEXEC | O_NOCTTY));
  if (o.direct.fd < 0) {
    // No terminal: the lines before the banner are part of the local copy,
    // and go where it goes; standard error only when it is not set.
    o.direct.fd = o.copy_fd >= 0 ? o.copy_fd : STDERR_FILENO;
    o.direct.gone = o.copy_off;
  }
  // With a port on standard input and output the terminal is the BBS's,
  // which takes code page 437 from the door whatever it shows its sysop.
  o.stdio_mapped = posix::StdioIsMapped();
  o.keyboard_mapped = posix::KeyboardIsMapped();
  const bool sysop_screen = !o.stdio_mapped;
  o.direct.terminal = sysop_screen && ::isatty(o.direct.fd);
  o.standard.terminal = sysop_screen && ::isatty(STDOUT_FILENO);
  // Only a terminal's bytes are translated, so only a terminal asks the C
  // library about the locale (which may read its files).
  const bool utf8 =
      (o.direct.terminal || o.standard.terminal) && posix::LocaleIsUtf8();
  o.direct.screen = posix::LocalScreen(o.direct.terminal, utf8);
  o.standard.screen = posix::LocalScreen(o.standard.terminal, utf8);
  posix::KeyboardStart();
}

void Hold(std::string_view bytes) {
  LocalOutput& o = TheLocalOutput();
  while (!bytes.empty()) {
    const std::size_t size =
        std::min(bytes.size(), sizeof o.pending - o.pending_size);
    std::memcpy(o.pending + o.pending_size, bytes.data(), size);
    o.pending_size += size;
    bytes.remove_prefix(size);
    if (o.pending_size == sizeof o.pending) posix::LocalOutputFlush();
  }
}

}  // namespace

namespace posix {

[[gnu::hot]] void LocalOutputFlush() {
  LocalOutput& o = TheLocalOutput();
  if (o.pending_size == 0) return;
  Output& out = Target();
  const std::string_view pending(o.pending, o.pending_size);
  o.pending_size = 0;
  // A screen that is no terminal takes the bytes as they came, written from
  // where they waited (the write puts nothing there): no copy a flush at a
  // time, whose many sizes would leave freed blocks of each in the heap's
  // caches, pages of the visit's own memory.
  if (!out.terminal) {
    WriteAllUnlessStalled(out, pending);
    return;
  }
  const std::string text = out.screen.Translate(pending);
  WriteAllUnlessStalled(out, text);
  Track(out, text);
}

bool LocalOutputStalled() { return only_screen_stalled; }

void LocalOutputEnd() {
  LocalOutputFlush();
  // The sysop's shell gets the terminal back in its own colours, on a line
  // of its own.
  Output& out = Target();
  if (!out.terminal) return;
  std::string tail;
  if (out.coloured) tail += "\033[0m";
  if (out.line_has_text) tail += "\r\n";
  WriteAllUnlessStalled(out, tail);
}

}  // namespace posix

namespace {

// Everything of a local write but the echo of a byte sent.
[[gnu::noinline]] void LocalWriteOther(std::string_view bytes) {
  LocalOutput& o = TheLocalOutput();
  if (o.reopened) {
    if (posix::StdioLineOpen()) return;  // it would reach the caller twice
    if (o.copy_off) return;
    Hold(bytes);
    return;
  }
  Start();
  // Before the banner a Ctrl-C typed or signalled stops the next write; the
  // keyboard is not read when it may be the caller's line.
  posix::KeyboardStopOnBreak(!o.keyboard_mapped);
  // The screen the program sees is the caller's: not a byte goes there.
  if (o.stdio_mapped) return;
  Hold(bytes);
}

}  // namespace

[[gnu::hot]] void LocalWrite(std::string_view bytes) {
  LocalOutput& o = TheLocalOutput();
  // The echo of every byte sent comes this way, one byte at a time: held
  // while there is room to spare.
  if (bytes.size() == 1 && o.reopened && !o.copy_off &&
      o.pending_size + 1 < sizeof o.pending && !posix::StdioLineOpen()) {
    o.pending[o.pending_size++] = bytes.front();
    return;
  }
  LocalWriteOther(bytes);
}

void LocalReopenOnStdout() {
  Start();
  posix::LocalOutputFlush();
  if (::fcntl(STDOUT_FILENO, F_GETFL) < 0) RuntimeError(DosOpenError(errno));
  LocalOutput& o = TheLocalOutput();
  o.reopened = true;
  if (o.copy_fd >= 0) o.standard = OutputTo(o.copy_fd);
}

void LocalClearScreen() { LocalWrite("\033[2J\033[H"); }

}  // namespace platform
