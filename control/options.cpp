// SPDX-License-Identifier: MIT
// The option step: --help, --version and the launcher's --setting.

#include "control/options.h"

#include <string>

#include "callerinfo/door_info.h"
#include "control/check.h"
#include "control/version.h"
#include "platform/command_answer.h"
#include "platform/settings.h"
#include "platform/sysop_log.h"
#include "platform/system.h"

namespace {

// Line ends are a bare \n, since the text goes to standard output and not to the door's screens.
// The keywords come from DoorKeywords and the settings path from kSettingsFile, so a change there
// shows here without an edit.
std::string Usage() {
  std::string text =
      "Usage: vosk11d KEYWORD\n"
      "       vosk11d --help | --version | --check [KEYWORD]\n"
      "The Federalist Papers as a BBS door. The BBS starts it in the node's\n"
      "directory, with the keyword of the drop file it wrote there:\n";
  for (const DoorKeyword& keyword : DoorKeywords())
    text += "  " + std::string(keyword.keyword) + "  " + keyword.reads + "\n";
  text +=
      "\n"
      "Settings, from the environment, else from the settings file\n"
      "(" +
      std::string(platform::kSettingsFile) +
      ", or the file VOSK11D_CONF names), one NAME=value a line:\n"
      "  FOSSIL_COM<n>       what COM port n is: stdio, door32, fd:N,\n"
      "                      tcp:HOST:PORT, unix:PATH or a device; then\n"
      "                      ,telnet or ,lock=RATE\n"
      "  VOSK11D_LOG         a file for the sysop log (else the system log)\n"
      "  VOSK11D_LOCAL_COPY  off, or a file for the local copy of the "
      "screens\n"
      "  VOSK11D_TIME_LEFT   on: the visit ends when the drop file's time "
      "left\n"
      "                      runs out (off by default)\n"
      "\n"
      "From a BBS's command line: vosk11d-node DIRECTORY PORTMAP [KEYWORD];\n"
      "whether a visit would start there, without a caller:\n"
      "  vosk11d-node --check DIRECTORY PORTMAP [KEYWORD]\n"
      "The sysop guide: man vosk11d, and docs/sysop-guide.md in the\n"
      "package's doc directory (share/doc/vosk11d).\n";
  return text;
}

}  // namespace

// An option must match whole and in its own case. A branch that answers falls through to
// AnswerExit(0) at the end; anything else returns, and main goes on to RunDoor. SetCommandLine
// must have run first.
void AnswerOptions() {
  const std::string option = platform::CommandArgument(1);
  if (option == "--help" || option == "-h") {
    platform::AnswerWrite(Usage());
  } else if (option == "--version" || option == "-V") {
    platform::AnswerWrite(std::string("vosk11d ") + kVersion + "\n");
  } else if (option == "--check") {
    // RunCheck ends the program itself, so its exit code 1 for a visit that would not start is not
    // replaced by the 0 below.
    RunCheck();
  } else if (option == "--sysop-log" && !platform::CommandArgument(2).empty()) {
    platform::SysopLog(platform::CommandArgument(2));
  } else if (option == "--setting" && !platform::CommandArgument(2).empty()) {
    // No line end is added, so that the launcher gets the value alone. Without a name, --setting
    // is not answered and is left to the door as a keyword.
    platform::AnswerWrite(platform::Setting(platform::CommandArgument(2)));
  } else {
    return;
  }
  platform::AnswerExit(0);
}
