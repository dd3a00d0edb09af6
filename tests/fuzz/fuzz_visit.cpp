// SPDX-License-Identifier: MIT
// A whole visit, from the start to whatever end, on any keys from the caller
// and the keyboard. The program may end only through its own exits: in
// remote mode by the ANSI refusal, the farewell or HangUpExit; in local mode
// by those two or by running out of keys (the keyboard's end of input).
//
// The input: byte 0 chooses the visit (bit 0 remote, bit 1 a LOCL start in
// local mode, else a door.sys with COM0), bytes 1 and 2 the status call
// after which the carrier goes (0 keeps it), byte 3 how many of the bytes
// that follow are local keys; the rest is what the caller sends. Local keys
// arrive one a second, the caller's bytes at once.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "control/startup.h"
#include "platform/fake/fake.h"
#include "platform/system.h"
#include "tests/fuzz/support.h"
#include "tests/support/program_state.h"
#include "tests/support/screens.h"
#include "tests/support/stamped_program.h"
#include "texts/text_store_format.h"

namespace {

// Keeps the work for one input small: every key can bring a page.
constexpr std::size_t kMostBytes = 160;

// A small store: a heading, and for some modules a text of a few pages.
void WriteStore() {
  std::vector<std::string> modules;
  for (int module = 0; module < kTextStoreModules; ++module) {
    std::string text = "Module " + std::to_string(module) + "\r\n";
    for (int line = 0; line < module % 4 * 20; ++line)
      text += "Line " + std::to_string(line) + " of the text.\r\n";
    modules.push_back(text);
  }
  WriteFile("vosk11d.ovr", TextStoreEncode(modules));
}

// A program file with a valid stamp, for the integrity check.
void WriteProgramFile() { WriteFile("vosk11d", stamped_program::Stamped()); }

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() &&
         text.substr(text.size() - end.size()) == end;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < 4 || size > kMostBytes) return 0;
  static bool prepared = false;
  if (!prepared) {
    EnterScratchDirectory();
    WriteStore();
    WriteProgramFile();
    prepared = true;
  }
  ResetProgramState();
  fake::RecordEvents(false);
  fake::SetSelfPath("vosk11d");

  const bool remote = data[0] & 1;
  const bool locl = !remote && (data[0] & 2);
  const int carrier_calls = data[1] | data[2] << 8;
  const std::size_t key_count = std::min<std::size_t>(data[3], size - 4);
  const std::string_view keys(reinterpret_cast<const char*>(data) + 4,
                              key_count);
  const std::string_view caller(
      reinterpret_cast<const char*>(data) + 4 + key_count,
      size - 4 - key_count);

  if (locl) {
    const char* argv[] = {"vosk11d", "LOCL"};
    platform::SetCommandLine(2, argv);
  } else {
    const char* argv[] = {"vosk11d", "DOOR"};
    platform::SetCommandLine(2, argv);
    WriteFile("door.sys",
              std::string(remote ? "COM1:" : "COM0:") +
                  "\r\n\r\n\r\n\r\n2400\r\n\r\n\r\n\r\n\r\nJim Smith\r\n");
  }
  if (carrier_calls != 0) fake::CarrierLostAfterStatusCalls(carrier_calls);
  for (std::size_t i = 0; i < keys.size(); ++i)
    fake::TypeKeys(keys.substr(i, 1), remote ? static_cast<long>(i) * 1000 : 0);
  // In local mode the caller's part is typed too, after the keys.
  if (remote)
    fake::CallerSends(caller);
  else
    fake::TypeKeys(caller);

  int code = -1;
  try {
    RunDoor();
  } catch (const fake::Exit& exit) {
    code = exit.code;
  } catch (const fake::OutOfKeys&) {
    // The keyboard's end: only local mode ever waits for a key that way.
    if (remote) __builtin_trap();
    return 0;
  }
  if (code != 0 && code != 1) __builtin_trap();

  const std::vector<platform::FossilRegisters>& calls = fake::FossilCalls();
  if (!remote) {
    if (!calls.empty() || !fake::CallerReceived().empty()) __builtin_trap();
    // Local mode has no hang-up: its only end with 1 is the keyboard's.
    if (code == 1) __builtin_trap();
    return 0;
  }
  // Every remote end releases the port; a hang-up says so last.
  if (calls.empty() || calls.back().ah != 0x05) __builtin_trap();
  if (code == 1 && !EndsWith(fake::LocalScreen(), kHangUpBlock))
    __builtin_trap();
  return 0;
}
