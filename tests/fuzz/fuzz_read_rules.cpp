// SPDX-License-Identifier: MIT
// ReadLineField, ReadRecordField and ParseNumber on any bytes.

#include <cstdint>
#include <string>

#include "callerinfo/read_rules.h"
#include "platform/fake/fake.h"
#include "platform/files.h"
#include "tests/fuzz/support.h"

// The input goes straight to the number parser, then through a scratch file to each field reader
// in turn; a result that breaks a bound traps.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  EnterScratchDirectory();
  fake::Reset();
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  const std::int32_t number = ParseNumber(bytes);
  // Zero passes for any bytes; "12x" must give 0, as x is outside the set.
  if (number != 0 && bytes.find_first_not_of(" +-$0123456789abcdefABCDEF") !=
                         std::string::npos)
    __builtin_trap();

  WriteFile("field", bytes);
  for (const bool record : {false, true}) {
    // Opened anew for each reader, so both start at the first byte.
    platform::File file = platform::FileOpenRead("field");
    std::size_t taken = 0;
    // More calls than the file has bytes: those past its end give nothing.
    for (int calls = 0; calls <= static_cast<int>(size) + 1; ++calls) {
      // Runs 1 to 7 and round again, never 0: calls 0, 6 and 7 give 1, 7 and 1.
      const std::size_t max_length = 1 + calls % 7;
      const std::string field = record ? ReadRecordField(file, max_length)
                                       : ReadLineField(file, max_length);
      if (field.size() > max_length) __builtin_trap();
      taken += field.size();
    }
    // Less than size is fine, as only bytes handed back are counted.
    if (taken > size) __builtin_trap();
    platform::FileClose(file);
  }
  return 0;
}
