// SPDX-License-Identifier: MIT
#pragma once
// The scripted platform that unit tests link in place of the real one. A
// test scripts what the caller, the keyboard and the driver do, runs program
// code, and then looks at what went where. Time is the sum of the waits.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fossil.h"
#include "platform/settings.h"
#include "platform/system.h"

namespace fake {

/// Thrown by platform::ProgramExit in place of ending the process.
struct Exit {
  int code;
};

/// Thrown when program code waits for a local key that the test never types.
struct OutOfKeys {};

/// Back to the start: no keys, carrier present, function 04h answering
/// 1954h, empty records, time 0, clock at 1 January 2000 00:00, and the
/// expanded-memory manager of ems_fake.h as ResetEms leaves it.
void Reset();

// --- The script ---

/// Makes the caller's bytes arrive in the driver's receive buffer once the
/// fake time reaches at_ms.
void CallerSends(std::string_view bytes, long at_ms = 0);

/// Types local keys that become waiting once the fake time reaches at_ms.
void TypeKeys(std::string_view keys, long at_ms = 0);

/// Carrier detect stays set for the first n status calls (function 03h, and
/// one for each byte function 19h tries) and is clear from then on. A
/// negative n keeps it set.
void CarrierLostAfterStatusCalls(int n);

/// The next n receive calls (function 02h) time out even with a byte waiting.
void ReceiveFailures(int n);

/// Every wait from now on takes extra_ms longer than it asks, as on a busy
/// machine: the fake time moves on by both.
void DelaysOverrun(long extra_ms);

/// What function 04h answers in AX.
void SetInitAnswer(std::uint16_t ax);

/// Whether Events is kept (the default after Reset). A fuzz target that
/// runs whole visits turns it off: it needs none of it, and it is most of
/// the work.
void RecordEvents(bool on);

void SetNow(const platform::DateTime& now);
void SetSelfPath(std::string_view path);
void SetPathVariable(std::string_view path);
/// The sysop's settings, as a settings file would give them; Reset clears
/// them.
void SetSettings(const platform::SettingsEntries& file);

// --- What happened ---

/// Every driver call, in order.
const std::vector<platform::FossilRegisters>& FossilCalls();

/// The bytes handed to functions 01h and 19h: what the caller was sent.
const std::string& CallerReceived();

/// The status calls so far, as CarrierLostAfterStatusCalls counts them.
int StatusCalls();

/// Everything written to the local output, direct and through standard
/// output alike.
const std::string& LocalScreen();

/// The part of LocalScreen written after the re-open on standard output.
const std::string& LocalStdout();

/// How often the local screen was cleared.
int LocalClears();

/// One line for each driver call, local write, key test, key read and wait,
/// in order: "fossil 03h al=00 dx=1", "fossil 19h dx=1 AB" (the bytes
/// that went), "local A", "keytest", "key A", "wait 10".
const std::vector<std::string>& Events();

/// The lines written to the sysop log, and the first cause given for an
/// end with the exit code (empty when none was).
const std::vector<std::string>& SysopLogLines();
std::string SysopCause(int code = platform::kExitError);

/// What the program answered on standard output (AnswerWrite), and whether
/// it ended by AnswerExit.
const std::string& StandardOutput();
bool EndedByAnswerExit();

/// The descriptor the drop file named for the driver
/// (FossilDropFileHandle); -2 when none was handed over.
int DropFileHandle();

/// The fake time: the sum of all waits so far.
long NowMs();

}  // namespace fake
