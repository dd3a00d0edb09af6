#pragma once
// What the parts of the Linux platform need of one another.

namespace platform::posix {

/// The DOS error number for the errno value of a failed open.
int DosOpenError(int errno_value);

// --- The FOSSIL driver emulation (fossil.cpp) ---

/// True when some FOSSIL_COM<n> maps a port to standard input and output:
/// the terminal the program sees is then the caller's, so nothing written
/// straight to the screen before the banner may go there.
bool StdioIsMapped();

/// True while a line on standard input and output is open (remote mode over
/// stdio): the local echo and local status lines are dropped, and the local
/// keyboard never has a key.
bool StdioLineOpen();

/// Writes out what the driver's transmit buffer holds.
void FossilFlush();

/// Releases every open line and restores its terminal settings.
void FossilReleaseAll();

// --- The local console (console.cpp) ---

/// Writes out the local output and restores the local terminal.
void ConsoleShutdown();

// --- Signals (signals.cpp) ---

/// True once SIGHUP or SIGTERM has arrived. The driver reports it as a lost
/// carrier; in local mode the console ends the program with exit code 1.
bool HangUpSignalled();

// --- Expanded memory (ems.cpp) ---

/// Gives back every expanded-memory page still allocated.
void EmsReleaseAll();

}  // namespace platform::posix
