// SPDX-License-Identifier: MIT
#pragma once
// What the rest of the Linux platform needs of the local console
// (console.cpp) beside platform/console.h.

namespace platform::posix {

/// Writes out the local output and restores the local terminal.
void ConsoleShutdown();

/// The FOSSIL driver tells the console when it opens a line (04h answered
/// 1954h) and when it releases it again (05h, program end). While a line is
/// open the door is in remote mode: a keyboard at end of file, or gone, is
/// no key rather than the end of the program, and a hang-up is left to the
/// driver, which reports it as a lost carrier.
void ConsoleNoteLineOpen(bool open);

}  // namespace platform::posix
