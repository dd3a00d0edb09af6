// SPDX-License-Identifier: MIT
#pragma once
// What the parts of the Linux platform need of one another.

struct termios;

namespace platform::posix {

/// The DOS error number for the errno value of a failed open.
int DosOpenError(int errno_value);

// --- The FOSSIL driver emulation (fossil.cpp) ---

/// True when some FOSSIL_COM<n> maps a port to standard input and output:
/// the terminal the program sees is then the caller's, so nothing written
/// straight to the screen before the banner may go there.
bool StdioIsMapped();

/// True once a line on standard input and output has been opened (remote
/// mode over stdio), and for the rest of the run: the local echo and local
/// status lines are dropped, and the local keyboard never has a key. It
/// stays true after the line's release, since the terminal is still the
/// caller's: the closing status lines must not reach the caller either.
bool StdioLineOpen();

/// Writes out what the driver's transmit buffer holds.
void FossilFlush();

/// Releases every open line and restores its terminal settings.
void FossilReleaseAll();

// --- The local console (console.cpp) ---

/// Writes out the local output and restores the local terminal.
void ConsoleShutdown();

/// The FOSSIL driver tells the console when it opens a line (04h answered
/// 1954h) and when it releases it again (05h, program end). While a line is
/// open the door is in remote mode: a keyboard at end of file, or gone, is
/// no key rather than the end of the program, and a hang-up is left to the
/// driver, which reports it as a lost carrier.
void ConsoleNoteLineOpen(bool open);

// --- Signals (signals.cpp) ---

/// Installs the handlers (once; the program does it as it starts): SIGINT
/// sets the Ctrl-Break flag, SIGHUP and SIGTERM the hang-up flag, SIGPIPE is
/// ignored, and a fatal signal restores the saved terminals before the
/// process dies of it.
void InstallSignalHandlers();

/// True once SIGHUP or SIGTERM has arrived. The driver reports it as a lost
/// carrier; in local mode the console ends the program with exit code 1.
bool HangUpSignalled();

/// True when SIGINT has arrived since the last call; the flag is cleared.
bool TakeInterrupt();

/// A descriptor that turns readable whenever a handled signal arrives: poll
/// it beside the input so that a wait ends at once. DrainSignalWake empties
/// it; look at the flags after draining.
int SignalWakeFd();
void DrainSignalWake();

/// Settings to put back on the terminal fd should a fatal signal end the
/// process; the latest saved are put back first. ForgetOnFatalSignal drops
/// the latest ones saved for fd, once they have been put back in order.
void RestoreOnFatalSignal(int fd, const termios& settings);
void ForgetOnFatalSignal(int fd);

// --- The process (system.cpp) ---

/// Opens /dev/null on standard input, output or error where the program was
/// started with one of them closed. Runs as the program starts.
void OpenClosedStandardDescriptors();

// --- Expanded memory (ems.cpp) ---

/// Gives back every expanded-memory page still allocated.
void EmsReleaseAll();

}  // namespace platform::posix
