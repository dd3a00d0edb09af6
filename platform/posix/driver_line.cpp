// SPDX-License-Identifier: MIT
// One line of the FOSSIL driver: opening each kind of line, the buffers,
// carrier and release.

#include "platform/posix/driver_line.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/posix/delay.h"
#include "platform/posix/line_params.h"
#include "platform/posix/signals.h"
#include "platform/posix/system_posix.h"
#include "platform/sysop_log.h"

namespace platform::posix {
namespace {

constexpr std::size_t kReceiveLimit = 64 * 1024;
// An inherited terminal or pipe stays in blocking mode (its flags are shared
// with the BBS), so it is written in pieces small enough to fit once poll
// reports room, and a stalled caller cannot hold a write for long.
constexpr std::size_t kBlockingPiece = 256;
constexpr int kWaitSliceMs = 100;
constexpr int kConnectTimeoutMs = 10000;

// The clock of the probe interval. It is read for every status request,
// that is for every byte the door sends: the coarse clock costs a fraction
// of the precise one, and its resolution (one scheduler tick, 1 to 10 ms)
// only widens the interval by that much.
std::int64_t ProbeClockUs() {
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return std::int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

bool IsPseudoTerminal(int fd) {
  struct stat status;
  if (::fstat(fd, &status) != 0) return false;
  const unsigned type = ::major(status.st_rdev);
  return type == 3 || (type >= 136 && type <= 143);  // BSD and Unix98 slaves
}

bool IsSocket(int fd) {
  struct stat status;
  return ::fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
}

bool SameTerminal(int a, int b) {
  struct stat sa, sb;
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 &&
         sa.st_rdev == sb.st_rdev;
}

// Raw mode (cfmakeraw: no echo, no signals, no CR/LF translation, 8 bits),
// the original settings kept for the release. A serial device also gets
// its receiver on and CLOCAL off, so DCD counts.
void MakeRaw(int fd, bool serial, TerminalBeforeRaw* saved) {
  termios settings;
  if (::tcgetattr(fd, &settings) != 0) return;
  saved->fd = fd;
  saved->settings = settings;
  RestoreOnFatalSignal(fd, settings);
  ::cfmakeraw(&settings);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  if (serial) {
    settings.c_cflag |= CREAD;
    settings.c_cflag &= ~static_cast<tcflag_t>(CLOCAL);
  }
  ::tcsetattr(fd, TCSANOW, &settings);
}

void Restore(TerminalBeforeRaw* saved) {
  if (saved->fd < 0) return;
  ::tcsetattr(saved->fd, TCSANOW, &saved->settings);
  ForgetOnFatalSignal(saved->fd);
  saved->fd = -1;
}

// The caller is gone: no carrier from now on, and what the door sent and
// the line did not take is thrown away.
void LoseCarrier(Line* line) {
  line->carrier = false;
  line->transmit.size = 0;
}

// The caller stopped taking output: gone as after a hang-up, and the sysop
// log says which of the two it was.
[[gnu::noinline]] void LoseCarrierStalled(Line* line, int stall_limit_ms) {
  SysopLogCause("the caller stalled: the line took no output for " +
                std::to_string(stall_limit_ms / 1000) + " s");
  LoseCarrier(line);
}

// Waits up to timeout_ms for events on fd; the events seen, 0 on time-out.
short WaitFor(int fd, short events, int timeout_ms) {
  pollfd poll_fd{fd, events, 0};
  const int ready = ::poll(&poll_fd, 1, timeout_ms);
  return ready > 0 ? poll_fd.revents : 0;
}

// A signal that ends the door has come while the line is being opened: a
// hang-up, or a Ctrl-Break, which stops the door before its banner.
bool OpenGivenUp() { return HangUpSignalled() || InterruptSignalled(); }

// Waits for events on fd (a connection under way, the resolver's answer)
// until deadline_ms (of MonotonicUs's clock, in ms) or OpenGivenUp; the
// events seen, 0 when it gave up.
short WaitUntil(int fd, short events, std::int64_t deadline_ms) {
  for (;;) {
    const std::int64_t left = deadline_ms - MonotonicUs() / 1000;
    if (left <= 0 || OpenGivenUp()) return 0;
    const short seen = WaitForOrSignal(fd, events, static_cast<int>(left));
    if (seen != 0) return seen;
  }
}

// A host name's addresses, asked of the system's resolver on a thread of
// its own: a name server that never answers holds getaddrinfo for minutes,
// past the connect's limit and deaf to a hang-up, so the door waits for the
// answer on its own terms and may leave without it. The thread holds the
// record as long as the door does; whichever lets go last frees it.
struct Resolution {
  std::string host;
  std::string port;
  addrinfo hints{};
  addrinfo* found = nullptr;
  int result = EAI_SYSTEM;
  int error = 0;                       // errno, for EAI_SYSTEM
  std::atomic<bool> answered = false;  // found, result and error are set
  int done[2] = {-1, -1};              // a byte in done[1] once answered
  ~Resolution() {
    if (found != nullptr) ::freeaddrinfo(found);
    for (const int fd : done)
      if (fd >= 0) ::close(fd);
  }
};

void Resolve(const std::shared_ptr<Resolution>& resolution) {
  Resolution& r = *resolution;
  r.result = ::getaddrinfo(r.host.c_str(), r.port.c_str(), &r.hints, &r.found);
  r.error = errno;
  r.answered.store(true, std::memory_order_release);
  const char byte = 0;
  [[maybe_unused]] const ssize_t put = ::write(r.done[1], &byte, 1);
}

// What a failed getaddrinfo says, in the words of the rest of the log.
std::string ResolverWords(int result, int error) {
  std::string words =
      result == EAI_SYSTEM ? std::strerror(error) : ::gai_strerror(result);
  for (char& c : words) c = static_cast<char>(std::tolower(c));
  return words;
}

// The addresses of mapping's host and port into *found, the resolver's
// thread given up at deadline_ms or OpenGivenUp; false with *failure saying
// why (empty when given up).
bool ResolveBy(const PortMapping& mapping, std::int64_t deadline_ms,
               addrinfo** found, std::string* failure) {
  auto resolution = std::make_shared<Resolution>();
  resolution->host = mapping.host;
  resolution->port = mapping.port;
  resolution->hints.ai_family = AF_UNSPEC;
  resolution->hints.ai_socktype = SOCK_STREAM;
  resolution->hints.ai_flags = AI_NUMERICSERV;
  if (::pipe2(resolution->done, O_CLOEXEC) != 0) {
    *failure = ResolverWords(EAI_SYSTEM, errno);
    return false;
  }
  // The thread takes no signal: the handlers and the wake-up they give stay
  // the door's own thread's.
  sigset_t all, before;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  try {
    std::thread(Resolve, resolution).detach();
  } catch (const std::system_error& error) {
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    *failure = ResolverWords(EAI_SYSTEM, error.code().value());
    return false;
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if ((WaitUntil(resolution->done[0], POLLIN, deadline_ms) & POLLIN) == 0 ||
      !resolution->answered.load(std::memory_order_acquire)) {
    if (!OpenGivenUp())
      *failure = "no answer from the resolver within " +
                 std::to_string(kConnectTimeoutMs / 1000) + " s";
    return false;
  }
  if (resolution->result != 0) {
    *failure = ResolverWords(resolution->result, resolution->error);
    return false;
  }
  *found = std::exchange(resolution->found, nullptr);
  return true;
}

int ConnectTcp(const PortMapping& mapping, std::string* failure) {
  const std::int64_t deadline_ms = MonotonicUs() / 1000 + kConnectTimeoutMs;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // A numeric host, as every documented setting has, needs no resolver.
  hints.ai_flags = AI_NUMERICSERV | AI_NUMERICHOST;
  addrinfo* found = nullptr;
  const int numeric =
      ::getaddrinfo(mapping.host.c_str(), mapping.port.c_str(), &hints, &found);
  if (numeric == EAI_NONAME) {
    if (!ResolveBy(mapping, deadline_ms, &found, failure)) return -1;
  } else if (numeric != 0) {
    *failure = ResolverWords(numeric, errno);
    return -1;
  }
  int fd = -1;
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                  a->ai_protocol);
    if (fd < 0) continue;
    bool connected = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0;
    // errno is left saying why, for the sysop log.
    if (!connected && errno == EINPROGRESS) {
      errno = ETIMEDOUT;
      if ((WaitUntil(fd, POLLOUT, deadline_ms) & POLLOUT) != 0) {
        int error = 0;
        socklen_t size = sizeof error;
        connected =
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 &&
            error == 0;
        if (!connected) errno = error;
      }
    }
    if (!connected) {
      const int error = errno;
      ::close(fd);
      fd = -1;
      errno = error;
    }
  }
  ::freeaddrinfo(found);
  if (fd >= 0) {
    // The driver buffers the output itself; a written buffer goes out at once.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  return fd;
}

int ConnectUnix(const PortMapping& mapping) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, mapping.path.data(), mapping.path.size());
  const int fd =
      ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  // A listener whose backlog is full answers EAGAIN until it accepts: tried
  // again within the same limit as a TCP connection, and not past a hang-up.
  const std::int64_t deadline_ms = MonotonicUs() / 1000 + kConnectTimeoutMs;
  constexpr int kRetryMs = 20;
  while (::connect(fd, reinterpret_cast<const sockaddr*>(&address),
                   sizeof address) != 0) {
    const int error = errno;
    if ((error != EAGAIN && error != EINTR) ||
        MonotonicUs() / 1000 + kRetryMs > deadline_ms || OpenGivenUp()) {
      ::close(fd);
      errno = error == EAGAIN ? ETIMEDOUT : error;
      return -1;
    }
    WaitForOrSignal(-1, 0, kRetryMs);
  }
  return fd;
}

bool IsOpenDescriptor(int fd) { return ::fcntl(fd, F_GETFL) != -1; }

// Why a file of this mode is no line, in words: the refusal's cause.
std::string NotATerminal(mode_t mode) {
  const char* what = S_ISREG(mode)    ? "a regular file, not"
                     : S_ISDIR(mode)  ? "a directory, not"
                     : S_ISFIFO(mode) ? "a named pipe, not"
                     : S_ISSOCK(mode) ? "a socket, not"
                                      : "a device that is not";
  return std::string(what) + " a serial port or terminal";
}

// Opens the device at path when it is a terminal (a serial port or a
// pseudo-terminal). Anything else is refused before a byte is read or
// written through it, a file or pipe before it is even opened, with *cause
// saying what it is. -1 when refused or not opened (errno says why).
int OpenTerminalDevice(const std::string& path, std::string* cause) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) return -1;
  if (!S_ISCHR(status.st_mode)) {
    *cause = NotATerminal(status.st_mode);
    return -1;
  }
  const int fd =
      ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  // A character device may still be no terminal (/dev/zero, /dev/null);
  // and what was opened is what counts, whatever stood at path before.
  if (::isatty(fd) != 1) {
    if (::fstat(fd, &status) != 0) status.st_mode = S_IFCHR;
    *cause = NotATerminal(status.st_mode);
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::string NotPassedDescriptor(int fd) {
  const std::string name = "descriptor " + std::to_string(fd);
  const int flags = ::fcntl(fd, F_GETFD);
  if (flags < 0) return name + " is not open";
  // What the door opened itself, whatever its number: a descriptor that
  // came through the BBS's exec had no close-on-exec.
  if (IsOwnDescriptor(fd) || (flags & FD_CLOEXEC) != 0)
    return name + " is the door's own";
  return {};
}

namespace {

// Empty when fd is a connected stream socket that the BBS passed; otherwise
// what it is instead, in words.
std::string NotAConnectedSocket(int fd) {
  if (fd < 0) return "the drop file names no descriptor";
  if (std::string not_passed = NotPassedDescriptor(fd); !not_passed.empty())
    return not_passed;
  return NotAConnectedStreamSocket(fd);
}

}  // namespace

bool ChooseDoor32Line(PortMapping* mapping, int handle, std::string* account) {
  const std::string not_socket = NotAConnectedSocket(handle);
  if (not_socket.empty()) {
    mapping->kind = LineKind::kFd;
    mapping->fd = handle;
    *account = "descriptor " + std::to_string(handle) +
               " from the drop file, a connected socket";
    return true;
  }
  if (::isatty(STDIN_FILENO) == 1) {
    mapping->kind = LineKind::kStdio;
    *account = "standard input and output, a terminal (" + not_socket + ")";
    return true;
  }
  *account = not_socket + ", and standard input is not a terminal";
  return false;
}

namespace {

// Reads what the line holds into the receive buffer. A caller's keys come
// a few bytes at a time; a larger burst takes more reads of this size. The
// buffer is small because every key poll goes this deep: the deepest frame
// decides how much of the stack each visit writes.
void ReadWaiting(Line* line) {
  char buffer[512];
  while (line->carrier && line->receive.size() < kReceiveLimit) {
    // A socket is read without waiting and tells a hang-up by the read
    // itself; the other kinds are asked first, as an inherited descriptor
    // may block.
    const short events =
        line->socket ? POLLIN : WaitFor(line->in_fd, POLLIN, 0);
    if ((events & POLLIN) == 0) {
      if ((events & (POLLHUP | POLLERR | POLLNVAL)) != 0) LoseCarrier(line);
      return;
    }
    const ssize_t got =
        line->socket ? ::recv(line->in_fd, buffer, sizeof buffer, MSG_DONTWAIT)
                     : ::read(line->in_fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (got <= 0) {
      LoseCarrier(line);  // end of file, EIO, ECONNRESET
      return;
    }
    std::string_view bytes(buffer, static_cast<std::size_t>(got));
    std::string decoded;
    if (line->mapping.telnet) {
      TelnetDecode(&line->telnet, bytes, &decoded);
      bytes = decoded;
    }
    FoldEnter(&line->enter, bytes, &line->receive);
    if (static_cast<std::size_t>(got) < sizeof buffer) return;
  }
}

void Probe(Line* line) {
  line->probe_due = false;
  line->last_probe_us = ProbeClockUs();
  if (!line->carrier) return;
  if (HangUpSignalled()) {
    LoseCarrier(line);
    return;
  }
  ReadWaiting(line);
  int bits = 0;
  if (line->carrier && line->modem &&
      ::ioctl(line->in_fd, TIOCMGET, &bits) == 0 && (bits & TIOCM_CAR) == 0)
    LoseCarrier(line);
}

// The descriptors are in place: what kind of file they are, raw mode.
void ConfigureDescriptors(Line* line) {
  line->socket = IsSocket(line->in_fd);
  if (::isatty(line->in_fd)) {
    line->serial = !IsPseudoTerminal(line->in_fd);
    int bits = 0;
    line->modem = line->serial && ::ioctl(line->in_fd, TIOCMGET, &bits) == 0;
    MakeRaw(line->in_fd, line->serial, &line->saved_in);
  }
  if (line->out_fd != line->in_fd && ::isatty(line->out_fd) &&
      !(::isatty(line->in_fd) && SameTerminal(line->in_fd, line->out_fd)))
    MakeRaw(line->out_fd, false, &line->saved_out);
  if (line->serial && line->mapping.lock_rate != 0) {
    termios settings;
    if (::tcgetattr(line->in_fd, &settings) == 0) {
      ApplyLineParameters(&settings, DecodeLineParameters(0x03),
                          line->mapping.lock_rate);
      ::tcsetattr(line->in_fd, TCSANOW, &settings);
    }
  }
}

// The line as new, made again in place: not as a temporary on the stack
// copied over it, nor with its transmit buffer cleared (only the bytes its
// size counts are ever read). Either would write all 4 KiB of the buffer,
// and the temporary as many of the stack, pages that a visit's output may
// never reach.
void ResetLine(Line* line) {
  std::destroy_at(line);
  ::new (static_cast<void*>(line)) Line;
}

}  // namespace

bool LineOpen(Line* line, const PortMapping& mapping, std::string* cause) {
  ResetLine(line);
  cause->clear();
  line->mapping = mapping;
  int fd = -1;
  switch (mapping.kind) {
    case LineKind::kDevice:
      fd = OpenTerminalDevice(mapping.path, cause);
      line->owned = true;
      break;
    case LineKind::kTcp:
      fd = ConnectTcp(mapping, cause);
      line->owned = true;
      break;
    case LineKind::kUnix:
      fd = ConnectUnix(mapping);
      line->owned = true;
      break;
    case LineKind::kFd:
      // Only one the BBS passed: none of the door's own.
      if (NotPassedDescriptor(mapping.fd).empty()) fd = mapping.fd;
      line->blocking = true;
      break;
    case LineKind::kStdio:
      if (IsOpenDescriptor(STDIN_FILENO) && IsOpenDescriptor(STDOUT_FILENO))
        fd = STDIN_FILENO;
      line->blocking = true;
      break;
    case LineKind::kDoor32:
      // Chosen by ChooseDoor32Line before the open: never opened as such.
      break;
  }
  if (fd < 0) {
    ResetLine(line);
    return false;
  }
  line->in_fd = fd;
  line->out_fd = mapping.kind == LineKind::kStdio ? STDOUT_FILENO : fd;
  ConfigureDescriptors(line);
  line->open = true;
  line->carrier = true;
  Probe(line);
  return true;
}

void LineSetParameters(Line* line, std::uint8_t byte) {
  const LineParameters parameters = DecodeLineParameters(byte);
  line->rate =
      line->mapping.lock_rate != 0 ? line->mapping.lock_rate : parameters.rate;
  if (!line->serial) return;
  termios settings;
  if (::tcgetattr(line->in_fd, &settings) != 0) return;
  ApplyLineParameters(&settings, parameters, line->mapping.lock_rate);
  ::tcsetattr(line->in_fd, TCSANOW, &settings);
}

bool LineReceive(Line* line, char* byte) {
  if (line->receive.empty()) Probe(line);
  if (line->receive.empty()) return false;
  *byte = line->receive.front();
  line->receive.pop_front();
  return true;
}

// The rare paths of 01h and 03h stay out of line, so that the usual ones
// are small enough to be inlined where they are called.
[[gnu::noinline]] bool LineTransmitOther(Line* line, char byte) {
  if (!line->carrier) return false;
  TransmitBuffer& buffer = line->transmit;
  if (line->mapping.telnet) {
    buffer.size += TelnetEncode(byte, buffer.bytes + buffer.size);
  } else {
    buffer.bytes[buffer.size++] = byte;
  }
  if (buffer.size >= kTransmitBufferSize) LineFlush(line, kStallLimitMs);
  return line->carrier;
}

[[gnu::noinline]] std::uint16_t LineStatusProbed(Line* line) {
  // The clock is read at every kClockEvery-th request only: output makes
  // one request a byte, far more than the interval needs.
  if (line->probe_due ||
      (line->status_requests % kClockEvery == 0 &&
       ProbeClockUs() - line->last_probe_us >= kProbeIntervalUs))
    Probe(line);
  if (line->carrier && HangUpSignalled()) LoseCarrier(line);
  return LineStatusKnown(*line);
}

[[gnu::hot]] std::size_t LineWriteBlock(Line* line, std::string_view bytes) {
  TransmitBuffer& buffer = line->transmit;
  std::size_t done = 0;
  while (done < bytes.size()) {
    // The status request of the next byte, which may probe; it leaves no
    // probe due.
    if ((LineStatus(line) & kCarrier) == 0) break;
    // The bytes after it whose status requests answer what is known
    // already, as long as LineTransmit would simply store them. A hang-up
    // signalled among them is seen at the next request, a few bytes on.
    const std::size_t quiet =
        kClockEvery - 1 - line->status_requests % kClockEvery;
    const std::size_t stored = buffer.size + 1 < kTransmitBufferSize
                                   ? kTransmitBufferSize - 1 - buffer.size
                                   : 0;
    const std::size_t run = std::min({bytes.size() - done, quiet + 1, stored});
    if (run == 0 || line->mapping.telnet) {
      LineTransmit(line, bytes[done]);
      ++done;
      continue;
    }
    std::memcpy(buffer.bytes + buffer.size, bytes.data() + done, run);
    buffer.size += run;
    done += run;
    line->status_requests += static_cast<unsigned>(run - 1);
  }
  return done;
}

[[gnu::hot]] void LineFlush(Line* line, int stall_limit_ms) {
  line->probe_due = true;
  TransmitBuffer& buffer = line->transmit;
  if (buffer.size == 0) return;
  std::size_t done = 0;
  std::int64_t last_progress = MonotonicUs();
  const bool piecewise = line->blocking && !line->socket;
  while (line->carrier && done < buffer.size) {
    if (HangUpSignalled()) {
      LoseCarrier(line);
      break;
    }
    if (MonotonicUs() - last_progress > std::int64_t(stall_limit_ms) * 1000) {
      LoseCarrierStalled(line, stall_limit_ms);
      break;
    }
    std::size_t size = buffer.size - done;
    if (piecewise) {
      const short events = WaitFor(line->out_fd, POLLOUT, kWaitSliceMs);
      if ((events & POLLOUT) == 0) {
        if ((events & (POLLHUP | POLLERR | POLLNVAL)) != 0) LoseCarrier(line);
        continue;
      }
      size = std::min(size, kBlockingPiece);
    }
    const char* data = buffer.bytes + done;
    const ssize_t put = line->socket ? ::send(line->out_fd, data, size,
                                              MSG_NOSIGNAL | MSG_DONTWAIT)
                                     : ::write(line->out_fd, data, size);
    if (put > 0) {
      done += static_cast<std::size_t>(put);
      last_progress = MonotonicUs();
    } else if (put < 0 && errno == EINTR) {
      continue;
    } else if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const short events = WaitFor(line->out_fd, POLLOUT, kWaitSliceMs);
      if ((events & POLLOUT) == 0 &&
          (events & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        LoseCarrier(line);
    } else {
      LoseCarrier(line);  // EPIPE, EIO, ECONNRESET: the other end went away
    }
  }
  if (!line->carrier) {
    buffer.size = 0;
  } else if (done > 0) {
    buffer.size -= done;
    std::memmove(buffer.bytes, buffer.bytes + done, buffer.size);
  }
}

[[gnu::hot]] int LineDelayFd(const Line& line) {
  return line.carrier && !line.modem ? line.in_fd : -1;
}

[[gnu::hot]] void LineQuietThroughDelay(Line* line) {
  line->probe_due = false;
  line->last_probe_us = ProbeClockUs();
}

void LineRelease(Line* line) {
  LineFlush(line, kReleaseStallLimitMs);
  Restore(&line->saved_out);
  Restore(&line->saved_in);
  // Inherited or not, the number may be reused once the line is given up:
  // the delay's watch lets go of it whoever closes it.
  if (line->in_fd >= 0) DelayWatchForget(line->in_fd);
  if (line->owned) ::close(line->in_fd);
  ResetLine(line);
}

}  // namespace platform::posix
