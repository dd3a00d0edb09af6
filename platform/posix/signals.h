// SPDX-License-Identifier: MIT
#pragma once
// Signals (signals.cpp): the flags that the console and the FOSSIL driver
// act on, and the terminals to put back should a fatal signal end the door.

#include <csignal>

struct termios;

namespace platform::posix {

/// Installs the handlers (once; the program does it as it starts): SIGINT
/// sets the Ctrl-Break flag, SIGHUP and SIGTERM the hang-up flag, SIGPIPE is
/// ignored; once a terminal is saved (RestoreOnFatalSignal), a fatal signal
/// restores the saved terminals before the process dies of it.
void InstallSignalHandlers();

/// Set by the handler of SIGHUP and SIGTERM; read through HangUpSignalled.
extern volatile sig_atomic_t hang_up_signalled;

/// True once SIGHUP or SIGTERM has arrived. The driver reports it as a lost
/// carrier; in local mode the console ends the program with exit code 1.
/// Inline: the driver asks at every status request, one for each byte sent.
inline bool HangUpSignalled() { return hang_up_signalled != 0; }

/// True when SIGINT has arrived since the last call; the flag is cleared.
bool TakeInterrupt();

/// True when SIGINT has arrived and TakeInterrupt has not taken it yet.
bool InterruptSignalled();

/// A descriptor that turns readable whenever a handled signal arrives: poll
/// it beside the input so that a wait ends at once. DrainSignalWake empties
/// it, true when it held a wake-up; look at the flags after draining.
int SignalWakeFd();
bool DrainSignalWake();

/// Waits up to timeout_ms (-1: without limit) for fd (-1: none) to report
/// one of events, or for a handled signal, whose wake-up is then drained:
/// the events fd reported (POLLHUP or POLLERR among them), 0 when the time
/// ran out or a signal came first. Look at the flags after it.
short WaitForOrSignal(int fd, short events, int timeout_ms);

/// Settings to put back on the terminal fd should a fatal signal end the
/// process; the latest saved are put back first. ForgetOnFatalSignal drops
/// the latest ones saved for fd, once they have been put back in order.
void RestoreOnFatalSignal(int fd, const termios& settings);
void ForgetOnFatalSignal(int fd);

}  // namespace platform::posix
