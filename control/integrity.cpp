// SPDX-License-Identifier: MIT
// The integrity self-check: the first step of every start.

#include "control/integrity.h"

#include <string>

#include "control/integrity_stamp.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/sysop_log.h"
#include "platform/system.h"

namespace {

// The whole file, or nothing when it cannot be read.
std::string ReadWhole(const std::string& path) {
  if (path.empty()) return {};
  platform::File file = platform::FileOpenRead(path);
  if (!file.IsOpen()) return {};
  const long long size = platform::FileSize(file);
  std::string contents(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  const long got =
      platform::FileReadAt(file, 0, contents.data(), contents.size());
  platform::FileClose(file);
  if (got != static_cast<long>(contents.size())) return {};
  return contents;
}

}  // namespace

void IntegritySelfCheck() {
  const std::string path = platform::SelfPath();
  const std::string contents = ReadWhole(path);
  if (IntegrityStampValid(contents)) return;
  const std::string name = path.empty() ? std::string("vosk11d") : path;
  platform::SysopLogCause(
      contents.empty()
          ? "program file " + name + " cannot be read"
          : "program file " + name +
                " is damaged or has been altered (its checksum does not "
                "match): install a fresh copy");
  platform::LocalWrite("Warning: the program file " + name +
                       " is damaged or has been altered.\r\n"
                       "Install a fresh copy before running this door.\r\n");
  platform::ProgramExit(0);
}
