#pragma once
// What the parts of the Linux platform need of one another.

#include <string>

namespace platform::posix {

/// The DOS error number for an errno value of a failed open.
int DosOpenError(int errno_value);

/// True while a FOSSIL port is mapped to standard input and output: the
/// caller then sees that terminal, so local-only output must not go there.
bool FossilUsesStdio();

/// True while a FOSSIL line is open (remote mode).
bool FossilLineOpen();

/// Writes out what the driver's transmit buffer holds.
void FossilFlush();

/// Releases every open line and restores its terminal settings.
void FossilReleaseAll();

/// Writes out the local output and restores the local terminal.
void ConsoleShutdown();

/// Gives back every expanded-memory page still allocated.
void EmsReleaseAll();

}  // namespace platform::posix
