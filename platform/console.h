// SPDX-License-Identifier: MIT
#pragma once
// The local console: the sysop's screen and keyboard.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

/// Writes bytes to the local output: straight to the screen until
/// LocalReopenOnStdout, through standard output from then on. Before the
/// re-open a pending Ctrl-Break is acted on first ("^C", exit code 255).
void LocalWrite(std::string_view bytes);

/// Moves the local output onto standard output for the rest of the run.
/// A failure is the standard stop on an input/output failure.
void LocalReopenOnStdout();

/// Clears the local screen; nothing reaches the caller.
void LocalClearScreen();

/// True when a local key is waiting; the scan code that follows the 0 of an
/// extended key counts as a waiting key.
bool LocalKeyPressed();

/// Reads one local key, waiting for it without limit. An extended key comes
/// as two reads: 0, then its PC scan code. A pending Ctrl-Break is acted on
/// here ("^C", exit code 255); the end of the local input ends the program
/// with exit code 1.
char LocalReadKey();

/// Edited line input from the local keyboard: typed characters are echoed,
/// Backspace removes the last one, Esc clears the line, Enter ends it. At
/// most max_length characters are taken; further keys are ignored until
/// Enter. The Enter itself is echoed as a line end.
std::string LocalReadLine(std::size_t max_length);

/// Waits the given number of milliseconds. Output that the FOSSIL driver and
/// the local output still hold is written out before the wait begins. A
/// pause longer than a key poll's (the farewell's) ends early, within a
/// fraction of a second, once a signal tells the door to end (SIGHUP,
/// SIGTERM, SIGINT) or the caller's line has lost its carrier.
void Delay(int milliseconds);

}  // namespace platform
