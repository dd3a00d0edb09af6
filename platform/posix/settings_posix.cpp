// SPDX-License-Identifier: MIT
// The settings on Linux: the environment, and the settings file read as
// plain text.

#include "platform/posix/settings_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/settings.h"

extern char** environ;

namespace platform::posix {
namespace {

// A settings file is a few lines; more than this is not one.
constexpr std::size_t kLargestFile = 64 * 1024;

// The file's text; false with *failure set when it is there but cannot be
// read. A missing file is no failure: the settings are then the
// environment's alone.
bool ReadSettingsFile(const std::string& path, std::string* text,
                      std::string* failure, bool* found) {
  *found = false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    *failure = std::strerror(errno);
    return false;
  }
  *found = true;
  // A few lines take one read or two. Not 4 KiB: a buffer on the stack as
  // large as a page is a page more of it that every visit writes.
  char buffer[1024];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *failure = std::strerror(errno);
      break;
    }
    if (got == 0) break;
    text->append(buffer, static_cast<std::size_t>(got));
    if (text->size() > kLargestFile) {
      *failure = "larger than 64 KiB: not a settings file";
      break;
    }
  }
  ::close(fd);
  return failure->empty();
}

}  // namespace

void SettingsLoad() {
  SettingsEntries environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    const std::size_t equals = variable.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view name = variable.substr(0, equals);
    if (IsSettingName(name))
      environment.emplace_back(std::string(name),
                               std::string(variable.substr(equals + 1)));
  }
  SettingsSource source;
  // The file named as every setting is taken: by the environment's last
  // VOSK11D_CONF where it holds two, as a shell's last assignment wins.
  source.file = std::string(kSettingsFile);
  for (const auto& [name, value] : environment)
    if (name == "VOSK11D_CONF")
      source.file = value.empty() ? std::string(kSettingsFile) : value;
  std::string text;
  std::string failure;
  SettingsEntries file;
  if (!ReadSettingsFile(source.file, &text, &failure, &source.file_read)) {
    source.problems.push_back("settings file " + source.file + ": " + failure +
                              "; its settings are not used");
    source.file_read = false;
  } else {
    std::vector<std::string> problems;
    file = ParseSettingsText(text, &problems);
    for (const std::string& problem : problems)
      source.problems.push_back("settings file " + source.file + ", " +
                                problem);
  }
  ReplaceSettings(environment, file, std::move(source));
}

}  // namespace platform::posix
