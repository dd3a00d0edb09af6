// SPDX-License-Identifier: MIT
// The sysop log on Linux: the file that VOSK11D_LOG names, appended to, or
// the system log (/dev/log, ident vosk11d), which journald and rsyslog take.
// Where neither takes a line, it goes to standard error when that is a pipe,
// file or socket other than the caller's line (a BBS daemon's own log), else
// to /var/tmp/vosk11d-<uid>.log; the first line there says why.
//
// A line never holds the door: the system log's socket is sent to without
// waiting (a few milliseconds at most, for a log that is busy), and a line
// it cannot take is dropped, as is one that standard error cannot take.
// Whatever a logged value holds (a caller's name, the BBS's keyword, a
// directory's name), each line is one line: control bytes, DEL and bytes
// above 127 are written escaped, as \n, \r, \t or \xNN.

#include "platform/posix/sysop_log_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/describe.h"
#include "platform/posix/driver_line.h"
#include "platform/posix/driver_port_map.h"
#include "platform/posix/system_posix.h"
#include "platform/settings.h"
#include "platform/sysop_log.h"

namespace platform {
namespace {

// How long a line waits for a place that is full (a system log busy or
// restarting, a BBS's pipe that is read late) before it is dropped.
constexpr int kFullLogWaitMs = 5;

struct SysopLogState {
  std::vector<std::pair<int, std::string>> causes;  // exit code and cause
  int ended_with = -1;  // the exit code of the end line written, if any
  std::string system_log_path = std::string(posix::kSystemLogSocket);
  std::string fallback_directory = std::string(posix::kFallbackLogDirectory);
  int system_log = -1;  // the socket, one of the door's own descriptors
  bool connected = false;
  bool system_log_lost = false;
  int dropped = 0;          // lines the system log was too full to take
  std::string unreached;    // why a line went elsewhere, until said there
  std::string failed_file;  // VOSK11D_LOG's, once it could not be written
  bool holding = false;     // the start line, until SysopLogStarted
  std::string start;
  std::vector<std::pair<int, std::string>> waiting;  // priority and line
};

SysopLogState& TheLog() {
  static SysopLogState state;
  return state;
}

// The local time now in strftime's format.
std::string LocalTimeNow(const char* format) {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, format, &local);
  return stamp;
}

// The line as the log writes it: every byte that is not printable ASCII
// escaped, so that no value in it can end it, start another or reach the
// terminal of a sysop who reads the log.
std::string Escaped(std::string_view line) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string escaped;
  escaped.reserve(line.size());
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      escaped += c;
    } else if (c == '\n') {
      escaped += "\\n";
    } else if (c == '\r') {
      escaped += "\\r";
    } else if (c == '\t') {
      escaped += "\\t";
    } else {
      escaped += "\\x";
      escaped += kHex[byte >> 4];
      escaped += kHex[byte & 0x0F];
    }
  }
  return escaped;
}

// A line as the log file has it: the local time, the program, its process.
std::string Stamped(std::string_view line) {
  return LocalTimeNow("%Y-%m-%d %H:%M:%S") + " vosk11d[" +
         std::to_string(::getpid()) + "]: " + Escaped(line) + "\n";
}

// Whether fd can take a write within kFullLogWaitMs.
bool RoomWithin(int fd) {
  pollfd room{fd, POLLOUT, 0};
  return ::poll(&room, 1, kFullLogWaitMs) > 0 && (room.revents & POLLOUT);
}

// One write at the file's end, so that nodes sharing the file never
// interleave a line; a write that took part of it is a failure (ENOSPC),
// not retried. errno set when false.
bool WriteInOneCall(int fd, const std::string& text) {
  ssize_t put;
  do {
    put = ::write(fd, text.data(), text.size());
  } while (put < 0 && errno == EINTR);
  if (put < 0) return false;
  if (static_cast<std::size_t>(put) == text.size()) return true;
  errno = ENOSPC;
  return false;
}

// Opened for each line, so that every node may share one file.
bool AppendToFile(const std::string& path, const std::string& text,
                  int extra_flags, mode_t mode) {
  const int fd = ::open(path.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY |
                            O_NONBLOCK | extra_flags,
                        mode);
  if (fd < 0) return false;
  bool written = true;
  if ((extra_flags & O_NOFOLLOW) != 0) {
    // A file in a directory that every user may write: only one of the
    // door's own, never one that another user put there for it.
    struct stat st {};
    written = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              st.st_uid == ::geteuid() && st.st_nlink == 1;
    if (!written) errno = EPERM;
  }
  written = written && WriteInOneCall(fd, text);
  const int error = errno;
  ::close(fd);
  errno = error;
  return written;
}

// The socket is made once, non-blocking, and kept well above the numbers
// a BBS passes a line at (fd:N), so that it is never taken for one; it is
// connected again, the same socket, after the system log has restarted.
bool ConnectSystemLog(SysopLogState& log) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (log.system_log_path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(address.sun_path, log.system_log_path.data(),
              log.system_log_path.size());
  if (log.system_log < 0) {
    const int fd =
        ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    log.system_log = posix::KeepAsOwnDescriptor(fd);
  }
  log.connected =
      ::connect(log.system_log, reinterpret_cast<const sockaddr*>(&address),
                sizeof address) == 0;
  return log.connected;
}

enum class Sent { kTaken, kFull, kFailed };

Sent SendDatagram(int fd, const std::string& datagram) {
  const auto send = [&] {
    return ::send(fd, datagram.data(), datagram.size(),
                  MSG_DONTWAIT | MSG_NOSIGNAL) >= 0;
  };
  if (send()) return Sent::kTaken;
  if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOBUFS)
    return Sent::kFailed;
  return RoomWithin(fd) && send() ? Sent::kTaken : Sent::kFull;
}

// One datagram as syslog(3) sends it: priority, time, ident and process.
// True when the system log took it or was only too full to; a line it
// was too full for is dropped, and counted for the next one it takes.
bool SendToSystemLog(SysopLogState& log, int priority, std::string_view line) {
  if (log.system_log_lost) return false;
  const std::string datagram = "<" + std::to_string(LOG_USER | priority) + ">" +
                               LocalTimeNow("%b %e %H:%M:%S") + " vosk11d[" +
                               std::to_string(::getpid()) +
                               "]: " + Escaped(line);
  // Once again after a failed send: the system log may have restarted.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!log.connected && !ConnectSystemLog(log)) break;
    switch (SendDatagram(log.system_log, datagram)) {
      case Sent::kTaken:
        return true;
      case Sent::kFull:
        ++log.dropped;
        return true;
      case Sent::kFailed:
        log.connected = false;
        break;
    }
  }
  log.system_log_lost = true;
  log.unreached += (log.unreached.empty() ? "" : "; ") +
                   std::string("the system log cannot be reached (") +
                   log.system_log_path + ": " + std::strerror(errno) + ")";
  return false;
}

// Standard error takes the log when a BBS daemon keeps it: a pipe, a file
// or a socket, but not the caller's line, nor a terminal (the local
// screen) or /dev/null. What it is (its st_mode) when it does, for the
// write; nullopt when it does not.
std::optional<mode_t> StandardErrorTakingTheLog() {
  struct stat st {};
  if (::fstat(STDERR_FILENO, &st) != 0 || S_ISCHR(st.st_mode))
    return std::nullopt;
  for (const int com : MappedPorts()) {
    const std::optional<posix::PortMapping> mapping =
        posix::ParsePortMapping(com, posix::PortMapValue(com));
    if (mapping && posix::LineMayBe(*mapping, STDERR_FILENO))
      return std::nullopt;
  }
  return st.st_mode;
}

std::string FallbackFile(const SysopLogState& log) {
  return log.fallback_directory + "/vosk11d-" + std::to_string(::geteuid()) +
         ".log";
}

// Looked at for each line: what standard error is may change as lines open.
void WriteToFallback(SysopLogState& log, std::string_view line) {
  const std::optional<mode_t> stderr_mode = StandardErrorTakingTheLog();
  const bool to_stderr = stderr_mode.has_value();
  std::string text;
  if (!log.unreached.empty()) {
    text = Stamped(log.unreached + ": the sysop log is written " +
                   (to_stderr ? std::string("to standard error")
                              : "to " + FallbackFile(log)));
    log.unreached.clear();
  }
  text += Stamped(line);
  if (to_stderr) {
    // A pipe or socket that nobody reads for now: the lines are dropped.
    if (S_ISREG(*stderr_mode)) {
      WriteInOneCall(STDERR_FILENO, text);
    } else if (RoomWithin(STDERR_FILENO)) {
      if (S_ISSOCK(*stderr_mode)) {
        ::send(STDERR_FILENO, text.data(), text.size(),
               MSG_DONTWAIT | MSG_NOSIGNAL);
      } else {
        WriteInOneCall(STDERR_FILENO, text);
      }
    }
  } else {
    AppendToFile(FallbackFile(log), text, O_NOFOLLOW, 0600);
  }
}

void Write(int priority, std::string_view line) {
  SysopLogState& log = TheLog();
  const std::string file = Setting("VOSK11D_LOG");
  if (!file.empty()) {
    if (AppendToFile(file, Stamped(line), 0, 0644)) return;
    if (log.failed_file != file) {
      log.failed_file = file;
      log.unreached = "the log file " + file +
                      " (VOSK11D_LOG) cannot be written (" +
                      std::strerror(errno) + ")";
    }
  }
  if (!log.unreached.empty() && !log.system_log_lost) {
    // The first line the system log takes in place of the file says why.
    const std::string why = log.unreached +
                            ": the sysop log is written to "
                            "the system log";
    if (SendToSystemLog(log, LOG_NOTICE, why)) log.unreached.clear();
  }
  if (log.dropped > 0 && !log.system_log_lost) {
    // Said once the system log takes lines again.
    const int dropped = log.dropped;
    log.dropped = 0;
    const std::string note =
        "the system log was too full to take " + std::to_string(dropped) +
        (dropped == 1 ? " line" : " lines") + " before this one";
    SendToSystemLog(log, LOG_NOTICE, note);
    if (log.dropped > 0) log.dropped = dropped;  // still full
  }
  if (SendToSystemLog(log, priority, line)) return;
  WriteToFallback(log, line);
}

}  // namespace

void SysopLog(std::string_view line) {
  SysopLogState& log = TheLog();
  if (log.holding) {
    log.waiting.emplace_back(LOG_INFO, line);
    return;
  }
  Write(LOG_INFO, line);
}

void SysopLogStart(std::string_view line) {
  SysopLogState& log = TheLog();
  log.holding = true;
  log.start = line;
}

void SysopLogStarted(std::string_view more) {
  SysopLogState& log = TheLog();
  if (!log.holding) return;
  log.holding = false;
  Write(LOG_INFO, log.start + std::string(more));
  for (const auto& [priority, line] : log.waiting) Write(priority, line);
  log.waiting.clear();
}

void SysopLogCause(std::string_view cause, int code) {
  SysopLogState& log = TheLog();
  for (const auto& [given_for, given] : log.causes)
    if (given_for == code) return;
  log.causes.emplace_back(code, cause);
}

void SysopLogEnd(int code) {
  SysopLogStarted("");
  SysopLogState& log = TheLog();
  if (log.ended_with == code) return;
  log.ended_with = code;
  std::string line = "end: exit code " + std::to_string(code);
  for (const auto& [given_for, cause] : log.causes)
    if (given_for == code) line += ": " + cause;
  Write(code == 0 ? LOG_INFO : LOG_NOTICE, line);
}

Description DescribeSysopLog() {
  SysopLogState& log = TheLog();
  Description said;
  said.usable = true;  // a visit goes on wherever its log goes
  const std::string file = Setting("VOSK11D_LOG");
  if (!file.empty()) {
    const int fd = ::open(
        file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    const int error = errno;
    const std::size_t slash = file.rfind('/');
    const std::string directory =
        slash == std::string::npos ? "." : file.substr(0, slash + 1);
    if (fd >= 0) ::close(fd);
    if (fd >= 0 ||
        (error == ENOENT && ::access(directory.c_str(), W_OK) == 0)) {
      said.text = "the file " + file + " (VOSK11D_LOG)";
      return said;
    }
    said.text = "the file " + file + " (VOSK11D_LOG) cannot be written (" +
                std::strerror(error) + "), so ";
  }
  if (log.connected || ConnectSystemLog(log)) {
    said.text +=
        "the system log (" + log.system_log_path + "; journalctl -t vosk11d)";
    return said;
  }
  said.text += "not the system log (" + log.system_log_path + ": " +
               std::strerror(errno) +
               "): standard error where it is a BBS daemon's pipe or file, "
               "else " +
               FallbackFile(log) + " (for this user)";
  return said;
}

namespace posix {

void SysopLogUsePlaces(std::string_view system_log_socket,
                       std::string_view fallback_directory) {
  SysopLogState& log = TheLog();
  const int socket = log.system_log;  // the door's own: kept for the new place
  log = SysopLogState();
  log.system_log = socket;
  log.system_log_path = system_log_socket;
  log.fallback_directory = fallback_directory;
}

}  // namespace posix
}  // namespace platform
