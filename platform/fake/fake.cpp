// SPDX-License-Identifier: MIT
// The scripted platform behind the headers in platform/.

#include "platform/fake/fake.h"

#include <cstdio>
#include <deque>
#include <string>

#include "platform/command_answer.h"
#include "platform/console.h"
#include "platform/describe.h"
#include "platform/fake/ems_fake.h"
#include "platform/fossil.h"
#include "platform/sysop_log.h"
#include "platform/system.h"

namespace fake {
namespace {

// Plays the FOSSIL driver, the local console, the clock and the sysop log out of one static State,
// which a test scripts beforehand and inspects afterwards. Time is simulated: it moves when Delay
// or LocalReadKey is called, and a queued byte stays unseen until the clock reaches its time. The
// functions that end the program throw instead, so control comes back to the test. Since the state
// outlives a test, Reset has to run before each new scenario.
struct Timed {
  long at_ms;
  char byte;
};

struct State {
  std::deque<Timed> caller_bytes;
  std::deque<Timed> keys;
  // How many status calls find the carrier; negative means it is never lost.
  int carrier_status_calls = -1;
  int status_calls = 0;
  int receive_failures = 0;
  std::uint16_t init_answer = platform::kDriverPresent;
  platform::DateTime now{2000, 1, 1, 0, 0};
  std::string self_path = "/usr/local/bin/vosk11d";
  std::string path_variable;

  std::vector<platform::FossilRegisters> fossil_calls;
  std::string caller_received;
  std::string local_screen;
  std::string local_stdout;
  bool reopened = false;
  int local_clears = 0;
  std::vector<std::string> events;
  std::vector<std::string> sysop_log;
  std::vector<std::pair<int, std::string>> sysop_causes;  // code, cause
  bool start_held = false;
  std::string sysop_start;
  std::vector<std::string> sysop_waiting;
  std::string standard_output;
  bool answer_exit = false;
  int ended_with = -1;  // the code of the end line written, if any
  bool record_events = true;
  long now_ms = 0;
  long delay_overrun_ms = 0;
  // The start value means that no handle was dropped, and differs from a handle of -1 passed in.
  int drop_file_handle = -2;
};

State& FakePlatform() {
  static State state;
  return state;
}

bool Arrived(const std::deque<Timed>& queue) {
  // Only the front is looked at, so bytes have to be queued in order of time: an early byte behind
  // a later one waits for it.
  return !queue.empty() && queue.front().at_ms <= FakePlatform().now_ms;
}

// A status call: whether it finds the carrier, as the script has it.
bool CarrierAtNextStatusCall() {
  State& s = FakePlatform();
  const bool carrier =
      s.carrier_status_calls < 0 || s.status_calls < s.carrier_status_calls;
  ++s.status_calls;
  return carrier;
}

std::string Hex(unsigned value, int digits) {
  char text[8];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

}  // namespace

void Reset() {
  // References handed out earlier by CallerReceived, Events and the like now show the emptied
  // state; copy what must outlast a reset.
  FakePlatform() = State();
  ResetEms();
  platform::ReplaceSettings({}, {}, {});
}

void CallerSends(std::string_view bytes, long at_ms) {
  for (char c : bytes) FakePlatform().caller_bytes.push_back({at_ms, c});
}

void TypeKeys(std::string_view keys, long at_ms) {
  for (char c : keys) FakePlatform().keys.push_back({at_ms, c});
}

void CarrierLostAfterStatusCalls(int n) {
  FakePlatform().carrier_status_calls = n;
}
void ReceiveFailures(int n) { FakePlatform().receive_failures = n; }
void DelaysOverrun(long extra_ms) {
  FakePlatform().delay_overrun_ms = extra_ms;
}
void SetInitAnswer(std::uint16_t ax) { FakePlatform().init_answer = ax; }
void RecordEvents(bool on) { FakePlatform().record_events = on; }
void SetNow(const platform::DateTime& now) { FakePlatform().now = now; }
void SetSelfPath(std::string_view path) { FakePlatform().self_path = path; }
void SetPathVariable(std::string_view path) {
  FakePlatform().path_variable = path;
}
void SetSettings(const platform::SettingsEntries& file) {
  platform::ReplaceSettings({}, file, {});
}

const std::vector<platform::FossilRegisters>& FossilCalls() {
  return FakePlatform().fossil_calls;
}
const std::string& CallerReceived() { return FakePlatform().caller_received; }
int StatusCalls() { return FakePlatform().status_calls; }
const std::string& LocalScreen() { return FakePlatform().local_screen; }
const std::string& LocalStdout() { return FakePlatform().local_stdout; }
int LocalClears() { return FakePlatform().local_clears; }
const std::vector<std::string>& Events() { return FakePlatform().events; }
long NowMs() { return FakePlatform().now_ms; }
const std::vector<std::string>& SysopLogLines() {
  return FakePlatform().sysop_log;
}
std::string SysopCause(int code) {
  // The first match wins, and an empty result stands for no cause.
  for (const auto& [given_for, cause] : FakePlatform().sysop_causes)
    if (given_for == code) return cause;
  return {};
}
const std::string& StandardOutput() { return FakePlatform().standard_output; }
bool EndedByAnswerExit() { return FakePlatform().answer_exit; }
int DropFileHandle() { return FakePlatform().drop_file_handle; }

}  // namespace fake

namespace platform {

using fake::FakePlatform;

std::uint16_t FossilInterrupt(const FossilRegisters& registers) {
  auto& s = FakePlatform();
  // Recorded before the function number is looked at, so unknown functions are listed too, and
  // whether or not events are recorded.
  s.fossil_calls.push_back(registers);
  if (s.record_events)
    s.events.push_back("fossil " + fake::Hex(registers.ah, 2) +
                       "h al=" + fake::Hex(registers.al, 2) +
                       " dx=" + std::to_string(registers.dx));
  switch (registers.ah) {
    case kFossilTransmit:
      s.caller_received.push_back(static_cast<char>(registers.al));
      // Transmit reports a carrier whatever the script says and does not count as a status call; a
      // scripted loss shows in the status function and in block writes.
      return kRoom | kEmpty | kAlwaysSet | kCarrier;
    case kFossilReceive:
      // A scripted failure leaves the queue alone, so the byte is still there for a later receive.
      if (s.receive_failures > 0) {
        --s.receive_failures;
        return kNoCharacter;
      }
      if (!fake::Arrived(s.caller_bytes)) return kNoCharacter;
      {
        const char byte = s.caller_bytes.front().byte;
        s.caller_bytes.pop_front();
        // The cast keeps a byte such as 0xFF at 0x00FF; a signed char would spread its sign into
        // the high byte.
        return static_cast<unsigned char>(byte);
      }
    case kFossilStatus: {
      const bool carrier = fake::CarrierAtNextStatusCall();
      std::uint16_t ax = kRoom | kEmpty | kAlwaysSet;
      if (carrier) ax |= kCarrier;
      // Waiting bytes are reported even after the carrier is lost.
      if (fake::Arrived(s.caller_bytes)) ax |= kDataWaiting;
      return ax;
    }
    case kFossilInitialize:
      return s.init_answer;
    default:
      return 0;
  }
}

std::size_t FossilWriteBlock(std::uint16_t port_index, std::string_view bytes) {
  auto& s = FakePlatform();
  FossilRegisters registers;
  registers.ah = kFossilWriteBlock;
  registers.dx = port_index;
  s.fossil_calls.push_back(registers);
  // Each byte costs one status call, so a loss can cut a block short. With a fresh limit of 2,
  // "hello" sends "he", and the refused third check is counted as well, which makes StatusCalls 3.
  std::size_t sent = 0;
  while (sent < bytes.size() && fake::CarrierAtNextStatusCall()) ++sent;
  s.caller_received.append(bytes.substr(0, sent));
  if (s.record_events)
    s.events.push_back("fossil 19h dx=" + std::to_string(port_index) + " " +
                       std::string(bytes.substr(0, sent)));
  return sent;
}

void FossilDropFileHandle(int handle) {
  FakePlatform().drop_file_handle = handle;
}

void LocalWrite(std::string_view bytes) {
  auto& s = FakePlatform();
  s.local_screen.append(bytes);
  // The screen record holds everything written; this one holds only what came after the re-open.
  if (s.reopened) s.local_stdout.append(bytes);
  if (s.record_events) s.events.push_back("local " + std::string(bytes));
}

void LocalReopenOnStdout() { FakePlatform().reopened = true; }

void LocalClearScreen() {
  ++FakePlatform().local_clears;
  if (FakePlatform().record_events) FakePlatform().events.push_back("clear");
}

bool LocalKeyPressed() {
  // Each poll adds an event, so a long wait for a key grows the list unless RecordEvents is off.
  if (FakePlatform().record_events) FakePlatform().events.push_back("keytest");
  return fake::Arrived(FakePlatform().keys);
}

char LocalReadKey() {
  auto& s = FakePlatform();
  // With no key left the wait could never end, so the test is stopped by an exception instead.
  if (s.keys.empty()) throw fake::OutOfKeys{};
  // Waiting for a key moves the clock on to its time, never back: at 200 ms, a key due at 500
  // makes it 500.
  if (s.keys.front().at_ms > s.now_ms) s.now_ms = s.keys.front().at_ms;
  const char key = s.keys.front().byte;
  s.keys.pop_front();
  if (s.record_events) s.events.push_back("key " + std::string(1, key));
  return key;
}

void Delay(int milliseconds) {
  // The clock takes the overrun as well, while the event names the wait asked for: Delay(100) with
  // an overrun of 20 moves it by 120 and records "wait 100".
  FakePlatform().now_ms += milliseconds + FakePlatform().delay_overrun_ms;
  if (FakePlatform().record_events)
    FakePlatform().events.push_back("wait " + std::to_string(milliseconds));
}

// The exception unwinds the stack, so destructors of the calling functions run on the way to the
// test.
void ProgramExit(int code) { throw fake::Exit{code}; }

Description DescribePort(int com) {
  // The answer scripted with SetInitAnswer decides this too.
  return {FakePlatform().init_answer == 0x1954,
          "FOSSIL_COM" + std::to_string(com) + ": the fake line"};
}

Description DescribeSysopLog() { return {true, "the fake log"}; }

void AnswerWrite(std::string_view text) {
  FakePlatform().standard_output += text;
}

void AnswerExit(int code) {
  // Both ways of ending throw the same type; this flag tells them apart.
  FakePlatform().answer_exit = true;
  throw fake::Exit{code};
}

void SysopLog(std::string_view line) {
  auto& state = FakePlatform();
  // Until the start line is complete, other lines wait, so that it comes first in the log.
  if (state.start_held) {
    state.sysop_waiting.emplace_back(line);
    return;
  }
  state.sysop_log.emplace_back(line);
}

void SysopLogStart(std::string_view line) {
  FakePlatform().start_held = true;
  FakePlatform().sysop_start = line;
}

void SysopLogStarted(std::string_view more) {
  auto& state = FakePlatform();
  // Without a held start line this does nothing, which lets SysopLogEnd call it every time.
  if (!state.start_held) return;
  state.start_held = false;
  // A start of "a", a line "b" and then "c" passed here give the lines "ac" and "b".
  state.sysop_log.push_back(state.sysop_start + std::string(more));
  for (const std::string& line : state.sysop_waiting)
    state.sysop_log.push_back(line);
  state.sysop_waiting.clear();
}

void SysopLogCause(std::string_view cause, int code) {
  // As the real log: the first cause given for each exit code.
  if (fake::SysopCause(code).empty())
    FakePlatform().sysop_causes.emplace_back(code, cause);
}

void SysopLogEnd(int code) {
  // A start line still held is written out as it is, with the lines waiting behind it, so the end
  // line comes last.
  SysopLogStarted("");
  auto& state = FakePlatform();
  // As the real log: written again only with another code.
  if (state.ended_with == code) return;
  state.ended_with = code;
  // Only a cause given for this very code is named; one recorded for another code is left out.
  const std::string cause = fake::SysopCause(code);
  const std::string line = "end: exit code " + std::to_string(code) +
                           (cause.empty() ? std::string() : ": " + cause);
  state.sysop_log.push_back(line);
  if (state.record_events) state.events.push_back("log " + line);
}

std::string CurrentDirectory() { return "/bbs/node1"; }

// No signal ever arrives here, so code that polls for an end request carries on.
bool EndRequested() { return false; }
void EndIfRequested() {}

std::string SelfPath() { return FakePlatform().self_path; }
std::string PathVariable() { return FakePlatform().path_variable; }
void ReleaseFreedMemory() {}
DateTime Now() { return FakePlatform().now; }
// Runs apart from Now: a Delay moves this clock, while the date and time stay as SetNow left them.
std::int64_t ClockMs() { return FakePlatform().now_ms; }

}  // namespace platform
