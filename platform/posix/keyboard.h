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

/// True when a Ctrl-Break (typed, or SIGINT, which this takes) waits to
/// be acted on at the next key read, or has been: the program is ending.
bool KeyboardBreakPending();

/// The descriptor a delay watches for the keyboard: standard input while it
/// is read, else -1.
int KeyboardDelayFd();

/// Whether the keyboard had nothing to read through the last delay: when
/// it had not, the key test right after the delay need not look again.
void KeyboardQuietThroughDelay(bool quiet);

/// Restores the terminal on standard input as the program found it.
void KeyboardShutdown();

}  // namespace platform::posix
