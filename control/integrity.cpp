// SPDX-License-Identifier: MIT
// The integrity self-check: the first step of every start.

#include "control/integrity.h"

#include <string>

#include "control/integrity_stamp.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/sysop_log.h"
#include "platform/system.h"

// The stamp note, which the build's stamper fills in. Its section is
// allocated, so it sits in a loadable segment, where stripping keeps it.
asm(".pushsection .note.vosk11d, \"a\", %note\n"
    ".balign 4\n"
    ".long 8\n"  // the name's size
    ".long 8\n"  // the descriptor's size: the stamp
    ".long 1\n"  // the note's type
    ".asciz \"vosk11d\"\n"
    ".long 0, 0\n"
    ".popsection\n");

IntegrityFinding IntegrityCheck() {
  IntegrityFinding finding;
  const std::string path = platform::SelfPath();
  platform::File file;
  if (!path.empty()) file = platform::FileOpenRead(path);
  const long long file_size = file.IsOpen() ? platform::FileSize(file) : -1;
  // Mapped, not read: only the pages the check covers are touched, straight
  // from the page cache, with no buffer to clear and fill first.
  const std::string_view mapped =
      file_size > 0
          ? platform::FileMap(file, static_cast<std::size_t>(file_size))
          : std::string_view();
  std::string copy;
  std::string_view bytes = mapped;
  if (mapped.empty() && file_size > 0) {
    copy.resize(static_cast<std::size_t>(file_size));
    const long got = platform::FileReadAt(file, 0, copy.data(), copy.size());
    copy.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    bytes = copy;
  }
  const bool valid = !bytes.empty() && IntegrityStampValid(StampReader(bytes));
  platform::FileUnmap(mapped);
  finding.outcome = valid           ? IntegrityFinding::kValid
                    : file.IsOpen() ? IntegrityFinding::kDamaged
                                    : IntegrityFinding::kNotChecked;
  if (file.IsOpen()) platform::FileClose(file);
  finding.path = path.empty() ? std::string("vosk11d") : path;
  return finding;
}

void IntegritySelfCheck() {
  const IntegrityFinding finding = IntegrityCheck();
  const std::string& name = finding.path;
  if (finding.outcome == IntegrityFinding::kValid) return;
  if (finding.outcome == IntegrityFinding::kNotChecked) {
    // A check that cannot be made (no /proc to find the file by, a file that
    // may be run but not read) says nothing of the file: the door goes on.
    platform::LocalWrite("Note: the program file " + name +
                         " cannot be read; it is not checked.\r\n");
    return;
  }
  // A checksum with no key shows damage only: a program changed on purpose
  // could carry a stamp made anew for it.
  platform::SysopLogCause("program file " + name +
                              " is damaged (its checksum does not match): "
                              "install a fresh copy",
                          platform::kExitNormal);
  platform::LocalWrite("Warning: the program file " + name +
                       " is damaged (its checksum does not match).\r\n"
                       "Install a fresh copy before running this door.\r\n");
  platform::ProgramExit(platform::kExitNormal);
}
