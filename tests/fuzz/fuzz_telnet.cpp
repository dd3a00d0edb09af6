// SPDX-License-Identifier: MIT
// The telnet decoder on any bytes: decoding in two pieces gives what
// decoding at once gives, and what the encoder sends decodes back to it.

#include <cstdint>
#include <string>

#include "platform/posix/telnet.h"

using platform::posix::TelnetDecode;
using platform::posix::TelnetDecoder;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  TelnetDecoder whole;
  std::string at_once;
  TelnetDecode(&whole, bytes, &at_once);
  const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
  TelnetDecoder split;
  std::string in_pieces;
  TelnetDecode(&split, std::string_view(bytes).substr(0, cut), &in_pieces);
  TelnetDecode(&split, std::string_view(bytes).substr(cut), &in_pieces);
  if (in_pieces != at_once) __builtin_trap();

  std::string encoded;
  for (const char byte : bytes) platform::posix::TelnetEncode(byte, &encoded);
  TelnetDecoder back;
  std::string decoded;
  TelnetDecode(&back, encoded, &decoded);
  if (decoded != bytes) __builtin_trap();
  return 0;
}
