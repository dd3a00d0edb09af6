// SPDX-License-Identifier: MIT
// The caller's Enter on any bytes, as every line hands them to the door:
// the telnet decoder first on a telnet line, then the Enter folding. However
// the reads cut the bytes (between a CR and its LF or NUL, inside a telnet
// command), the door gets what one read of them all gives: on a plain line
// the caller's bytes with exactly each LF or NUL that follows a CR taken
// out, and on a telnet line the same of what the caller's telnet sends.
//
// The input: byte 0, bit 0 a telnet line; bytes 1 and 2 seed the lengths of
// the reads (1 to 8 bytes, or all at once for a seed of 0); the rest is
// what comes down the line.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/posix/enter_key.h"
#include "platform/posix/telnet.h"

using platform::posix::EnterFold;
using platform::posix::FoldEnter;
using platform::posix::TelnetDecode;
using platform::posix::TelnetDecoder;

namespace {

// What a line hands on, one read at a time, as the driver's read does.
struct LineIn {
  bool telnet;
  TelnetDecoder decoder;
  EnterFold enter;
  std::deque<char> receive;

  void Read(std::string_view bytes) {
    std::string decoded;
    if (telnet) {
      TelnetDecode(&decoder, bytes, &decoded);
      bytes = decoded;
    }
    FoldEnter(&enter, bytes, &receive);
  }
  std::string Received() const {
    return std::string(receive.begin(), receive.end());
  }
};

// The bytes with each LF and NUL that directly follows a CR left out.
std::string WithoutEnterPairs(std::string_view bytes) {
  std::string kept;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const bool pair =
        i > 0 && bytes[i - 1] == '\r' && (bytes[i] == '\n' || bytes[i] == '\0');
    if (!pair) kept += bytes[i];
  }
  return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < 3) return 0;
  const bool telnet = data[0] & 1;
  std::uint32_t seed = data[1] | data[2] << 8;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 3,
                               size - 3);

  LineIn at_once{telnet, {}, {}, {}};
  at_once.Read(bytes);

  LineIn in_reads{telnet, {}, {}, {}};
  for (std::string_view rest = bytes; !rest.empty();) {
    std::size_t length = rest.size();
    if (seed != 0) {
      seed = seed * 1103515245u + 12345u;
      length = std::min<std::size_t>(rest.size(), 1 + (seed >> 16) % 8);
    }
    in_reads.Read(rest.substr(0, length));
    rest.remove_prefix(length);
  }
  if (in_reads.Received() != at_once.Received()) __builtin_trap();

  if (!telnet) {
    if (at_once.Received() != WithoutEnterPairs(bytes)) __builtin_trap();
    return 0;
  }
  // What a telnet client sends for these bytes as the caller typed them.
  std::string sent;
  for (const char byte : bytes) platform::posix::TelnetEncode(byte, &sent);
  LineIn typed{true, {}, {}, {}};
  typed.Read(sent);
  if (typed.Received() != WithoutEnterPairs(bytes)) __builtin_trap();
  return 0;
}
