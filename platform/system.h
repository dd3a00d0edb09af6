// SPDX-License-Identifier: MIT
#pragma once
// The process and its surroundings: how it ends, where its file lies, PATH,
// and the system clock.

#include <cstdint>
#include <string>

#include "platform/dos_error.h"

namespace platform {

/// The door's exit codes, as a BBS's scripts read them. A runtime error
/// ends with its own number (RuntimeError), 209 among them.
enum ExitCode : int {
  kExitNormal = 0,        // the caller left, or the program file is damaged
  kExitError = 1,         // a hang-up, a missing file, no driver, no keyword
  kExitStoreDamaged = 2,  // the text store is damaged
  kExitPaperUnreadable = kTextStoreReadError,
  kExitCtrlBreak = 255,  // Ctrl-C at the local keyboard
};

/// Ends the program with the exit code: the terminal is restored, pending
/// output written, expanded memory given back, the FOSSIL line released.
[[noreturn]] void ProgramExit(int code);

/// The standard stop on an input/output failure: "Runtime error " and the
/// number on the local screen, then ProgramExit(number).
[[noreturn]] void RuntimeError(int number);

/// True once a signal has told the door to end: SIGHUP or SIGTERM (a
/// hang-up), or SIGINT (a Ctrl-Break) not acted on yet. What waits or reads
/// for long looks at it.
bool EndRequested();

/// Ends the program as such a signal asks, where one has come: a hang-up
/// with exit code 1, a Ctrl-Break as one at the local keyboard ("^C", exit
/// code 255). Returns when none has.
void EndIfRequested();

/// Keeps the command line for CommandArgument; main() calls it first.
void SetCommandLine(int argc, const char* const* argv);

/// Command-line argument index (1 is the first after the program's name),
/// or empty text when there is no such argument.
std::string CommandArgument(int index);

/// The current directory, where the door reads and writes; empty when
/// unknown.
std::string CurrentDirectory();

/// The full path of the program's own executable file; empty when unknown.
std::string SelfPath();

/// The PATH environment variable, empty when unset.
std::string PathVariable();

/// Gives the system back the whole pages of memory the program has freed
/// that the memory allocator would otherwise keep.
void ReleaseFreedMemory();

struct DateTime {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to 31
  int hour = 0;   // 0 to 23
  int minute = 0;
};

/// The local date and time.
DateTime Now();

/// Milliseconds on a clock that only goes forward (not the time of day),
/// for a limit that the program keeps itself.
std::int64_t ClockMs();

}  // namespace platform
