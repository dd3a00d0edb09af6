// SPDX-License-Identifier: MIT
// The sysop log on Linux: the file that VOSK11D_LOG names, appended to, or
// the system log (syslog, ident vosk11d), which journald and rsyslog take.

#include "platform/posix/sysop_log_posix.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/settings.h"
#include "platform/sysop_log.h"

namespace platform {
namespace {

struct SysopLogState {
  bool syslog_open = false;
  std::string cause;
};

SysopLogState& TheLog() {
  static SysopLogState state;
  return state;
}

void Write(int priority, std::string_view line) {
  const std::string file = Setting("VOSK11D_LOG");
  if (!file.empty()) {
    // Opened for each line, so that every node may share one file; a line
    // is one write at the file's end.
    const int fd = ::open(
        file.c_str(),
        O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
        0644);
    if (fd < 0) return;
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    const std::string text = std::string(stamp) + " vosk11d[" +
                             std::to_string(::getpid()) +
                             "]: " + std::string(line) + "\n";
    [[maybe_unused]] const ssize_t put = ::write(fd, text.data(), text.size());
    ::close(fd);
    return;
  }
  SysopLogState& log = TheLog();
  if (!log.syslog_open) {
    ::openlog("vosk11d", LOG_PID, LOG_USER);
    log.syslog_open = true;
  }
  ::syslog(priority, "%.*s", static_cast<int>(line.size()), line.data());
}

}  // namespace

void SysopLog(std::string_view line) { Write(LOG_INFO, line); }

void SysopLogCause(std::string_view cause) {
  SysopLogState& log = TheLog();
  if (log.cause.empty()) log.cause = cause;
}

namespace posix {

void SysopLogEnd(int code) {
  const std::string& cause = TheLog().cause;
  Write(code == 0 ? LOG_INFO : LOG_NOTICE,
        "end: exit code " + std::to_string(code) +
            (cause.empty() ? std::string() : ": " + cause));
}

}  // namespace posix
}  // namespace platform
