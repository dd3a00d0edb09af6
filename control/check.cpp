// SPDX-License-Identifier: MIT
// The check command: each step of a start asked what it would find.

#include "control/check.h"

#include <string>

#include "callerinfo/door_info.h"
#include "control/integrity.h"
#include "control/version.h"
#include "platform/command_answer.h"
#include "platform/describe.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "texts/text_store.h"

namespace {

// Reports whether a visit would start, by asking the program file, the text store, the drop file
// and port, and the settings in turn. RunCheck passes one Check through all the steps; each writes
// its findings through Say, and one failing line turns visit_starts false for good. A failing step
// does not stop those after it, so a single run shows the problems of all four. The final sentence
// and the exit code both come from visit_starts.
struct Check {
  bool visit_starts = true;

  void Say(const char* what, const std::string& text, bool passes = true) {
    platform::AnswerWrite(std::string(passes ? "  ok  " : "FAIL  ") + what +
                          ": " + text + "\n");
    if (!passes) visit_starts = false;
  }
};

void CheckProgram(Check& check) {
  const IntegrityFinding program = IntegrityCheck();
  switch (program.outcome) {
    case IntegrityFinding::kValid:
      check.Say("program", program.path + ": its checksum matches");
      break;
    // Passes on purpose: an unreadable program file leaves the checksum unknown, which is not
    // counted as damage.
    case IntegrityFinding::kNotChecked:
      check.Say("program", program.path + ": cannot be read, so not checked");
      break;
    case IntegrityFinding::kDamaged:
      check.Say("program",
                program.path +
                    ": damaged (its checksum does not match): "
                    "install a fresh copy",
                false);
      break;
  }
}

// Failures are tried from the outside in: the store missing, then the store as a whole damaged,
// then a single text. The texts are looked at only once the store has opened properly.
void CheckTextStore(Check& check) {
  const TextStoreFinding store = TextStoreOpen();
  if (store.outcome == TextStoreFinding::kNotFound) {
    check.Say("text store",
              "vosk11d.ovr not found (looked in: " + store.looked_in + ")",
              false);
  } else if (store.outcome == TextStoreFinding::kDamaged) {
    check.Say("text store", store.path + ": damaged or cut short: reinstall",
              false);
  } else if (const int module = TextStoreFirstFailingModule(); module >= 0) {
    check.Say("text store",
              store.path + ": text " + std::to_string(module) +
                  " does not match its checksum: reinstall",
              false);
  } else {
    check.Say("text store", store.path + ": every text's checksum matches");
  }
  // Reached after each outcome, so the check leaves no store state behind.
  TextStoreReset();
}

std::string Gives(const DoorInfoRecord& info) {
  // No name together with local mode is how the LOCL keyword's finding looks, as its name is not
  // typed until the start.
  if (info.UserName.empty() && info.LocalMode)
    return "no drop file, the sysop types a name at the start, local";
  std::string text = "caller " + info.UserName;
  if (info.LocalMode) return text + ", local (the sysop's keyboard)";
  // to_string widens the one-byte port to an int, so port 2 prints as the digit 2 and not as a
  // control character.
  return text + ", COM" + std::to_string(info.Port) + " at " +
         std::to_string(info.Baud) + " bps, remote";
}

// Each answer is needed for the next question, so an unknown keyword or a missing drop file
// returns early and the port gets no line.
void CheckDropFileAndPort(Check& check, const std::string& keyword) {
  const DropFileFinding drop = ExamineDropFile(keyword);
  if (!drop.known_keyword) {
    std::string known;
    // Lists the accepted keywords in the failing line, with a comma before each but the first.
    for (const DoorKeyword& row : DoorKeywords())
      known += (known.empty() ? "" : ", ") + std::string(row.keyword);
    check.Say("drop file", "unknown keyword `" + keyword + "` (" + known + ")",
              false);
    return;
  }
  // LOCL has no file, so the "reads" part is left out and the keyword stands alone.
  const std::string reads = std::string(drop.keyword.keyword) +
                            (drop.keyword.file != nullptr
                                 ? " reads " + std::string(drop.keyword.reads)
                                 : std::string());
  if (!drop.found) {
    check.Say("drop file",
              reads + ": not found in " + platform::CurrentDirectory(), false);
    return;
  }
  check.Say("drop file", reads + ": " + Gives(drop.gives));
  if (drop.gives.LocalMode) {
    check.Say("port", "none: a local visit opens no port");
    return;
  }
  const platform::Description port = platform::DescribePort(drop.gives.Port);
  // A port that cannot be used fails the check even though the drop file was fine.
  check.Say("port", port.text, port.usable);
}

void CheckSettings(Check& check) {
  const platform::SettingsSource& source = platform::Settings();
  // A missing settings file passes, since the environment can serve alone. This line fails if
  // there are problems, and each problem then gets a failing line of its own.
  check.Say("settings",
            source.file + (source.file_read ? ": read"
                                            : ": none there (the environment "
                                              "alone)"),
            source.problems.empty());
  for (const std::string& problem : source.problems)
    check.Say("settings", problem, false);
  const platform::Description log = platform::DescribeSysopLog();
  check.Say("sysop log", log.text, log.usable);
}

}  // namespace

void RunCheck() {
  Check check;
  const std::string given = platform::CommandArgument(2);
  // With no keyword given, the check is made as for DOOR.
  const std::string keyword = given.empty() ? std::string("DOOR") : given;
  platform::AnswerWrite(std::string("vosk11d ") + kVersion + ", checked in " +
                        platform::CurrentDirectory() + "\n");
  CheckProgram(check);
  CheckTextStore(check);
  CheckDropFileAndPort(check, keyword);
  CheckSettings(check);
  platform::AnswerWrite(check.visit_starts ? "A visit would start.\n"
                                           : "A visit would not start.\n");
  platform::AnswerExit(check.visit_starts ? platform::kExitNormal
                                          : platform::kExitError);
}
