// SPDX-License-Identifier: MIT
// The local keyboard's decoder on any bytes, at once and in reads of any
// length, the bytes a read leaves untaken held for the next as the keyboard
// holds them, and decided as late once the reads are over: every byte is
// taken in the end, and the keys and a Ctrl-C among them are the same
// however the reads cut the bytes, as long as each read comes before an
// ESC's wait runs out.
//
// The input: bytes 0 and 1 seed the lengths of the reads (1 to 40 bytes, or
// one read for a seed of 0); the rest is what the keyboard sends.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/posix/key_decoder.h"

using platform::posix::DecodedKeys;
using platform::posix::DecodeKeys;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < 2) return 0;
  std::uint32_t seed = data[0] | data[1] << 8;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 2,
                               size - 2);
  platform::posix::LongSequence whole = platform::posix::LongSequence::kNone;
  const DecodedKeys at_once = DecodeKeys(bytes, true, &whole);
  if (at_once.used != bytes.size()) __builtin_trap();

  std::string held;
  platform::posix::LongSequence long_sequence =
      platform::posix::LongSequence::kNone;
  std::string keys;
  bool ctrl_c = false;
  const auto decode = [&](bool late) {
    const DecodedKeys decoded = DecodeKeys(held, late, &long_sequence);
    if (decoded.used > held.size()) __builtin_trap();
    keys += decoded.keys;
    ctrl_c = ctrl_c || decoded.ctrl_c;
    held.erase(0, decoded.used);
  };
  for (std::string_view rest = bytes; !rest.empty();) {
    std::size_t length = rest.size();
    if (seed != 0) {
      seed = seed * 1103515245u + 12345u;
      length = std::min<std::size_t>(rest.size(), 1 + (seed >> 16) % 40);
    }
    held.append(rest.substr(0, length));
    rest.remove_prefix(length);
    decode(false);
  }
  decode(true);
  if (!held.empty() || keys != at_once.keys || ctrl_c != at_once.ctrl_c ||
      long_sequence != whole)
    __builtin_trap();
  return 0;
}
