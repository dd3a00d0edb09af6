// SPDX-License-Identifier: MIT
// The process on Linux: its start, its end, its own file, PATH and the clock.

#include "platform/posix/system_posix.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/auxv.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/path_list.h"
#include "platform/posix/delay.h"
#include "platform/posix/driver.h"
#include "platform/posix/ems_posix.h"
#include "platform/posix/keyboard.h"
#include "platform/posix/local_output.h"
#include "platform/posix/settings_posix.h"
#include "platform/posix/signals.h"
#include "platform/sysop_log.h"
#include "platform/system.h"

namespace platform {
namespace posix {
namespace {

// The longest path Linux hands out (PATH_MAX), its NUL included.
constexpr std::size_t kLongestPath = 4096;

// fill writes a path into the buffer of the size given and returns its
// length, or -1 when it failed; a length that fills the buffer may have
// been cut short, and the path is taken again into one of kLongestPath.
template <typename Fill>
std::string PathInBuffer(const Fill& fill) {
  // Most paths are short; the longest buffer, 4 KiB on the stack, would be
  // a page of it that each visit writes, as every call from here on goes
  // below it. It is taken, from the heap, only where the short one was
  // filled.
  char short_buffer[256];
  const long length = fill(short_buffer, sizeof short_buffer);
  if (length < 0) return std::string();
  if (static_cast<std::size_t>(length) < sizeof short_buffer - 1)
    return std::string(short_buffer, static_cast<std::size_t>(length));
  std::string longest(kLongestPath, '\0');
  const long long_length = fill(longest.data(), longest.size());
  if (long_length < 0 || static_cast<std::size_t>(long_length) >= kLongestPath)
    return std::string();
  longest.resize(static_cast<std::size_t>(long_length));
  return longest;
}

}  // namespace

// A BBS may start the door with standard input, output or error closed.
// Left closed, the next descriptor opened (a caller's socket, a drop file)
// would take its number, and the local echo or the keyboard would reach it.
void OpenClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int null_fd = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null_fd >= 0 && null_fd != fd) {
      ::dup2(null_fd, fd);
      ::close(null_fd);
    }
  }
}

namespace {

// The door's own descriptors; a handful at most.
int own_descriptors[8] = {-1, -1, -1, -1, -1, -1, -1, -1};

}  // namespace

int KeepAsOwnDescriptor(int fd) {
  if (fd < 0) return fd;
  // Just below the usual limit of 1024, or halfway up a smaller one; the
  // limit asked once, as the door never changes it.
  static const int floor = [] {
    rlimit limit{};
    const rlim_t top = ::getrlimit(RLIMIT_NOFILE, &limit) == 0
                           ? std::min<rlim_t>(limit.rlim_cur, 1024)
                           : 1024;
    return static_cast<int>(top > 128 ? top - 64 : top / 2);
  }();
  const int moved = fd >= floor ? fd : ::fcntl(fd, F_DUPFD_CLOEXEC, floor);
  if (moved < 0) return fd;
  if (moved != fd) ::close(fd);
  for (int& slot : own_descriptors) {
    if (slot < 0) {
      slot = moved;
      break;
    }
  }
  return moved;
}

bool IsOwnDescriptor(int fd) {
  for (const int slot : own_descriptors)
    if (slot >= 0 && slot == fd) return true;
  return false;
}

// A 32-bit time_t ends in January 2038: 32-bit targets build with
// _TIME_BITS=64 (and _FILE_OFFSET_BITS=64, which it needs).
static_assert(sizeof(std::time_t) >= 8, "time_t must be 64 bits wide");

std::int64_t MonotonicUs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

DateTime LocalDateTime(std::int64_t seconds) {
  const std::time_t when = seconds;
  std::tm local{};
  ::localtime_r(&when, &local);
  return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min};
}

}  // namespace posix

namespace {

// Runs before main: from the first instruction of the program on, no signal
// may end it by its default action, and the settings are there before the
// first line is written.
[[maybe_unused]] const bool process_started = [] {
  posix::SettingsLoad();
  posix::OpenClosedStandardDescriptors();
  posix::InstallSignalHandlers();
  posix::DelayWatchStart();
  return true;
}();

}  // namespace

void ProgramExit(int code) {
  // The end line first: a BBS may kill the door while the line is released.
  SysopLogEnd(code);
  posix::EmsReleaseAll();
  posix::DriverReleaseAll();
  posix::LocalOutputEnd();
  posix::KeyboardShutdown();
  std::_Exit(code);
}

std::string CurrentDirectory() {
  return posix::PathInBuffer([](char* buffer, std::size_t size) -> long {
    if (::getcwd(buffer, size) != nullptr)
      return static_cast<long>(std::strlen(buffer));
    return errno == ERANGE ? static_cast<long>(size) : -1;
  });
}

bool EndRequested() {
  return posix::HangUpSignalled() || posix::InterruptSignalled();
}

void EndIfRequested() {
  if (posix::HangUpSignalled()) {
    SysopLogCause("hung up (SIGHUP or SIGTERM)");
    ProgramExit(kExitError);
  }
  posix::KeyboardStopOnBreak(false);
}

namespace {

// The real path of a file named as the program was started, when it names
// one that exists: a name with a slash as it stands, a bare one along PATH.
std::string RealPathOf(const std::string& name) {
  if (name.empty()) return {};
  std::string candidate = name;
  if (name.find('/') == std::string::npos) {
    const std::string path = PathVariable();
    candidate.clear();
    for (const std::string_view directory : PathEntries(path)) {
      const std::string file =
          std::string(directory.empty() ? "." : directory) + "/" + name;
      if (::access(file.c_str(), X_OK) == 0) {
        candidate = file;
        break;
      }
    }
  }
  char* real =
      candidate.empty() ? nullptr : ::realpath(candidate.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string found(real);
  std::free(real);
  return found;
}

}  // namespace

// The C library keeps freed memory for its next requests, and returns it
// only from the top of its heap beyond a threshold; trimming hands back
// every freed whole page wherever it lies.
void ReleaseFreedMemory() { ::malloc_trim(0); }

std::string SelfPath() {
  // Found once: the self-check and the text store's search both ask, and
  // a look at /proc/self/exe costs some microseconds.
  static const std::string self = posix::FindSelfPath();
  return self;
}

namespace posix {

std::string FindSelfPath() {
  // A link's length is known only from a read that left room over.
  const std::string path =
      PathInBuffer([](char* buffer, std::size_t size) -> long {
        const ssize_t length = ::readlink("/proc/self/exe", buffer, size - 1);
        return length < 0 ? -1 : static_cast<long>(length);
      });
  if (!path.empty()) return path;
  // No /proc (a chroot, a container): the name the program was started by,
  // as the kernel passed it, or else as the command line gives it.
  const char* started = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
  std::string found = started != nullptr ? RealPathOf(started) : std::string();
  return found.empty() ? RealPathOf(CommandArgument(0)) : found;
}

}  // namespace posix

std::string PathVariable() {
  const char* path = std::getenv("PATH");
  return path == nullptr ? std::string() : std::string(path);
}

DateTime Now() { return posix::LocalDateTime(std::time(nullptr)); }

std::int64_t ClockMs() { return posix::MonotonicUs() / 1000; }

}  // namespace platform
