// SPDX-License-Identifier: MIT
// Raw telnet on the caller's line.

#include "platform/posix/telnet.h"

namespace platform::posix {
namespace {

// Strips telnet commands from the caller's bytes and doubles 255 on the way out. Decoding is a
// state machine fed one byte at a time: a 255 in the data leads to kCommand, where the next byte
// decides between a literal 255, an option byte to drop, a subnegotiation or a plain command.
// Progress lives in the TelnetDecoder alone, so each line needs its own, kept from call to call.
constexpr unsigned char kIac = 255;
constexpr unsigned char kDont = 254;
constexpr unsigned char kWill = 251;
constexpr unsigned char kSb = 250;
constexpr unsigned char kSe = 240;

}  // namespace

void TelnetDecode(TelnetDecoder* decoder, std::string_view raw,
                  std::string* out) {
  using State = TelnetDecoder::State;
  for (const char c : raw) {
    // Where char is signed, the byte 255 would read as -1 and never equal kIac.
    const auto byte = static_cast<unsigned char>(c);
    switch (decoder->state) {
      case State::kData:
        if (byte == kIac) {
          decoder->state = State::kCommand;
          break;
        }
        out->push_back(c);
        break;
      case State::kCommand:
        if (byte == kIac) {
          decoder->state = State::kData;
          out->push_back(c);
        } else if (byte >= kWill && byte <= kDont) {
          decoder->state = State::kOption;
        } else if (byte == kSb) {
          decoder->state = State::kSub;
          decoder->sub_length = 0;
        } else {
          decoder->state = State::kData;  // NOP, GA, AYT and the like
        }
        break;
      case State::kOption:
        decoder->state = State::kData;
        break;
      case State::kSub:
        if (byte == kIac) {
          decoder->state = State::kSubCommand;
        } else if (++decoder->sub_length > kTelnetSubLimit) {
          // With the limit at 1024, the 1025th counted byte ends the subnegotiation and is itself
          // passed on as data.
          decoder->state = State::kData;
          out->push_back(c);
        }
        break;
      case State::kSubCommand:
        // IAC IAC inside a subnegotiation is a data byte of it.
        decoder->state = byte == kSe ? State::kData : State::kSub;
        break;
    }
  }
}

void TelnetEncode(char byte, std::string* out) {
  char encoded[2];
  out->append(encoded, TelnetEncode(byte, encoded));
}

}  // namespace platform::posix
