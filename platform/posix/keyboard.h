// SPDX-License-Identifier: MIT
#pragma once
// What the rest of the Linux platform needs of the local keyboard
// (keyboard.cpp) beside platform/console.h.

namespace platform::posix {

/// Puts a terminal on standard input into raw mode, once: keys one at a
/// time and unechoed, Ctrl-C as byte 3, Enter as 13. The local output does
/// it at its first write, so the terminal is raw from the program's start.
void KeyboardStart();

/// Before the banner every local write looks for a Ctrl-Break first:
/// Ctrl-C typed on the keyboard (read only when read_keyboard) or SIGINT.
/// Either one ends the program here ("^C", exit code 255).
void KeyboardStopOnBreak(bool read_keyboard);

/// Restores the terminal on standard input as the program found it.
void KeyboardShutdown();

/// The FOSSIL driver tells the keyboard when it opens a line (04h answered
/// 1954h) and when it releases it again (05h, program end). While a line is
/// open the door is in remote mode: a keyboard at end of file, or gone, is
/// no key rather than the end of the program, and a hang-up is left to the
/// driver, which reports it as a lost carrier.
void KeyboardNoteLineOpen(bool open);

}  // namespace platform::posix
