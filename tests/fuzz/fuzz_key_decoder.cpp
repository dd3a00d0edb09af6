// SPDX-License-Identifier: MIT
// The local keyboard's decoder on any bytes, at once and in two pieces, the
// bytes a piece leaves untaken carried over as the keyboard carries them:
// every byte is taken in the end, and a Ctrl-C among them is seen either
// way.

#include <cstdint>
#include <string>

#include "platform/posix/key_decoder.h"

using platform::posix::DecodedKeys;
using platform::posix::DecodeKeys;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const DecodedKeys at_once = DecodeKeys(bytes, true);
  if (at_once.used != size) __builtin_trap();

  const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
  const DecodedKeys first = DecodeKeys(bytes.substr(0, cut), false);
  if (first.used > cut) __builtin_trap();
  const DecodedKeys rest = DecodeKeys(bytes.substr(first.used), true);
  if (first.used + rest.used != size ||
      (first.ctrl_c || rest.ctrl_c) != at_once.ctrl_c)
    __builtin_trap();
  return 0;
}
