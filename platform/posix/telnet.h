// SPDX-License-Identifier: MIT
#pragma once
// Raw telnet on the caller's line, for a socket that the BBS hands over
// undecoded. Out: the byte 255 (IAC) is doubled. In: IAC IAC is one 255;
// option negotiation (IAC WILL/WONT/DO/DONT option), subnegotiation (IAC SB
// ... IAC SE) and the other commands are removed. (CR NUL and CR LF are
// one Enter on every line, telnet or not: enter_key.h.) Negotiation is not
// answered: the BBS has settled the options before handing the caller over,
// and the caller's line carries the program's bytes only.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::posix {

/// The longest subnegotiation taken as one: past it, the bytes are data
/// again, so that one whose end never comes cannot make the door deaf.
inline constexpr std::size_t kTelnetSubLimit = 1024;

struct TelnetDecoder {
  enum class State { kData, kCommand, kOption, kSub, kSubCommand };
  State state = State::kData;
  std::size_t sub_length = 0;  // bytes of the subnegotiation so far
};

/// Appends to out the caller's bytes in raw; a sequence cut between two
/// calls is carried over in the decoder.
void TelnetDecode(TelnetDecoder* decoder, std::string_view raw,
                  std::string* out);

/// Writes the byte into out as it goes on a telnet line, IAC doubled (out
/// has room for two); returns how many bytes it took.
inline std::size_t TelnetEncode(char byte, char* out) {
  out[0] = byte;
  if (static_cast<unsigned char>(byte) != 255) return 1;
  out[1] = byte;
  return 2;
}

/// Appends the byte to out as it goes on a telnet line.
void TelnetEncode(char byte, std::string* out);

}  // namespace platform::posix
