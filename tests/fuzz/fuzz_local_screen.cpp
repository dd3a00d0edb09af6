// SPDX-License-Identifier: MIT
// The local screen's translation on any bytes: a file or pipe gets them
// unchanged; a terminal's translation takes any bytes, cut anywhere,
// without a fault.

#include <cstdint>
#include <string>

#include "platform/posix/local_screen.h"

using platform::posix::LocalScreen;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  LocalScreen file(false, true);
  if (file.Translate(bytes) != bytes) __builtin_trap();

  const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
  for (const bool utf8 : {false, true}) {
    LocalScreen split(true, utf8);
    split.Translate(bytes.substr(0, cut));
    split.Translate(bytes.substr(cut));
  }
  return 0;
}
