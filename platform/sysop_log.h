// SPDX-License-Identifier: MIT
#pragma once
// The sysop's log: the door's start, the line it opened, its end with the
// exit code, and the cause of every failure in words, where a sysop looks
// for them. On a line on standard input and output the door's terminal is
// the caller's, so this log is the only place a failure can be told.

#include <string_view>

#include "platform/system.h"

namespace platform {

/// Writes one line to the sysop log.
void SysopLog(std::string_view line);

/// Holds the start line back until the door can say what its drop file
/// gave: lines logged meanwhile wait behind it, so that it stays the
/// visit's first, and an end that comes first writes it as it stands.
void SysopLogStart(std::string_view line);

/// Writes the held start line with more after it, then the lines that
/// waited; nothing once it is out.
void SysopLogStarted(std::string_view more);

/// Says why the program is about to end with exit code `code`. The end
/// line carries the first cause given for its own code: a failure that
/// ends the door with another code on the way out of an earlier end (a log
/// that cannot be written while a fatal error is told) is the one named,
/// and a hang-up seen after the cause of its end (the idle limit, a line
/// that stalled) does not take its place.
void SysopLogCause(std::string_view cause, int code = kExitError);

/// Writes the end line: the exit code and the cause given. ProgramExit
/// writes it; the program writes it sooner where its end is certain before
/// it gets there (a hang-up seen), so that a BBS that kills the door at
/// once still finds it. Written again only with another code.
void SysopLogEnd(int code);

}  // namespace platform
