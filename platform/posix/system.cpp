// The process on Linux: its end, its own file, PATH and the clock.

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/posix/posix_internal.h"
#include "platform/system.h"

namespace platform {

// _Exit runs no destructors or atexit handlers, so the releases must come before it.
void ProgramExit(int code) {
  posix::EmsReleaseAll();
  posix::FossilReleaseAll();
  posix::ConsoleShutdown();
  std::_Exit(code);
}

std::string SelfPath() {
  char path[4096];
  // readlink adds no terminator, so the string is built from the length; a path beyond 4095 bytes
  // comes back cut.
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  return std::string(path, static_cast<std::size_t>(length));
}

std::string PathVariable() {
  const char* path = std::getenv("PATH");
  return path == nullptr ? std::string() : std::string(path);
}

DateTime Now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0: 130 and 0 give January 2030.
  return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min};
}

}  // namespace platform
