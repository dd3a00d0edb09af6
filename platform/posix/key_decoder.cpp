// SPDX-License-Identifier: MIT
// The terminal sequences of the PC keyboard's extended keys, and the
// translation of keyboard bytes into keys.

#include "platform/posix/key_decoder.h"

#include <algorithm>

namespace platform::posix {
namespace {

constexpr char kEsc = 27;
constexpr char kCtrlC = 3;

// The extended keys of the PC keyboard and the terminal sequences that send
// them: ESC [ letter or ESC O letter (with or without modifier parameters),
// ESC [ number ~, and the Linux console's ESC [ [ letter for F1-F5.
struct ExtendedKey {
  char letter;   // ESC [ letter, ESC O letter; 0: none
  int number;    // ESC [ number ~; 0: none
  char console;  // ESC [ [ letter; 0: none
  unsigned char scan;
};

// clang-format off
constexpr ExtendedKey kExtendedKeys[] = {
  // letter number console scan       key
    {'A',    0,     0,      72},  //  Up
    {'B',    0,     0,      80},  //  Down
    {'D',    0,     0,      75},  //  Left
    {'C',    0,     0,      77},  //  Right
    {'H',    1,     0,      71},  //  Home
    {0,      7,     0,      71},  //  Home (rxvt)
    {'F',    4,     0,      79},  //  End
    {0,      8,     0,      79},  //  End (rxvt)
    {0,      5,     0,      73},  //  PgUp
    {0,      6,     0,      81},  //  PgDn
    {0,      2,     0,      82},  //  Ins
    {0,      3,     0,      83},  //  Del
    {'P',   11,   'A',      59},  //  F1
    {'Q',   12,   'B',      60},  //  F2
    {'R',   13,   'C',      61},  //  F3
    {'S',   14,   'D',      62},  //  F4
    {0,     15,   'E',      63},  //  F5
    {0,     17,     0,      64},  //  F6
    {0,     18,     0,      65},  //  F7
    {0,     19,     0,      66},  //  F8
    {0,     20,     0,      67},  //  F9
    {0,     21,     0,      68},  //  F10
};
// clang-format on

// The scan code for the key, or 0 when it is none of the table's.
unsigned char ScanOf(char ExtendedKey::*column, char value) {
  for (const ExtendedKey& key : kExtendedKeys)
    if (key.*column == value) return key.scan;
  return 0;
}

unsigned char ScanOfNumber(int number) {
  for (const ExtendedKey& key : kExtendedKeys)
    if (key.number == number) return key.scan;
  return 0;
}

// Longer than any key's sequence: one that grows past it is no key.
constexpr std::size_t kLongestSequence = 32;

bool IsParameter(char c) { return c >= 0x30 && c <= 0x3F; }
bool IsIntermediate(char c) { return c >= 0x20 && c <= 0x2F; }
bool IsFinal(char c) { return c >= 0x40 && c <= 0x7E; }

struct Escape {
  enum Kind {
    kIncomplete,  // more bytes may still come
    kKey,         // an extended key: scan
    kUnknown,     // a whole sequence of no key we know: dropped
    kNone,        // ESC followed by something else: the Esc key itself
    kTooLong,     // the start of a sequence too long for a key: dropped
  } kind;
  std::size_t length = 0;
  unsigned char scan = 0;
  LongSequence rest = LongSequence::kNone;  // kTooLong: where it goes on
};

// Reads the escape sequence at the start of in (in[0] is ESC).
Escape ParseEscape(std::string_view in) {
  if (in.size() < 2) return {Escape::kIncomplete};
  if (in[1] == 'O') {
    if (in.size() < 3) return {Escape::kIncomplete};
    const unsigned char scan = ScanOf(&ExtendedKey::letter, in[2]);
    return {scan ? Escape::kKey : Escape::kUnknown, 3, scan};
  }
  if (in[1] != '[') return {Escape::kNone};
  if (in.size() < 3) return {Escape::kIncomplete};
  if (in[2] == '[') {
    if (in.size() < 4) return {Escape::kIncomplete};
    const unsigned char scan = ScanOf(&ExtendedKey::console, in[3]);
    return {scan ? Escape::kKey : Escape::kUnknown, 4, scan};
  }
  // Parameter bytes, intermediate bytes, then one final byte, all within
  // the longest sequence of a key: a longer one is dropped where it reaches
  // that length, whether or not more of it has come, and its rest after.
  const std::size_t held = std::min(in.size(), kLongestSequence);
  std::size_t end = 2;
  while (end < held && IsParameter(in[end])) ++end;
  const std::size_t parameters_end = end;
  while (end < held && IsIntermediate(in[end])) ++end;
  if (end == kLongestSequence) {
    return {Escape::kTooLong, end, 0,
            end == parameters_end ? LongSequence::kParameters
                                  : LongSequence::kIntermediates};
  }
  if (end == in.size()) return {Escape::kIncomplete};
  const char final_byte = in[end];
  if (!IsFinal(final_byte)) return {Escape::kUnknown, end};
  unsigned char scan = 0;
  if (final_byte == '~') {
    // The keys' numbers have two digits; a longer number is no key of ours
    // (and would not fit in an int).
    constexpr std::size_t kMostDigits = 3;
    int number = 0;
    std::size_t digits = 0;
    for (std::size_t i = 2; i < end && in[i] >= '0' && in[i] <= '9'; ++i) {
      if (++digits > kMostDigits) break;
      number = number * 10 + (in[i] - '0');
    }
    scan = digits <= kMostDigits ? ScanOfNumber(number) : 0;
  } else {
    // Modifier parameters (ESC [ 1 ; 5 A for Ctrl-Up) leave the key as it is.
    scan = ScanOf(&ExtendedKey::letter, final_byte);
  }
  return {scan ? Escape::kKey : Escape::kUnknown, end + 1, scan};
}

}  // namespace

DecodedKeys DecodeKeys(std::string_view bytes, bool rest_is_late,
                       LongSequence* long_sequence) {
  LongSequence none = LongSequence::kNone;
  LongSequence& dropping = long_sequence != nullptr ? *long_sequence : none;
  DecodedKeys decoded;
  while (decoded.used < bytes.size()) {
    const std::string_view rest = bytes.substr(decoded.used);
    if (dropping != LongSequence::kNone) {
      // The rest of a long sequence: its parameters, intermediates and final
      // byte go; any other byte ends it and is read as ever.
      const char c = rest.front();
      if (dropping == LongSequence::kParameters && IsParameter(c)) {
        ++decoded.used;
        continue;
      }
      if (IsIntermediate(c)) {
        dropping = LongSequence::kIntermediates;
        ++decoded.used;
        continue;
      }
      dropping = LongSequence::kNone;
      if (IsFinal(c)) {
        ++decoded.used;
        continue;
      }
    }
    if (rest.front() == kCtrlC) {
      decoded.ctrl_c = true;
      ++decoded.used;
      continue;
    }
    if (rest.front() != kEsc) {
      decoded.keys.push_back(rest.front());
      ++decoded.used;
      continue;
    }
    const Escape escape = ParseEscape(rest);
    switch (escape.kind) {
      case Escape::kIncomplete:
        if (!rest_is_late) return decoded;
        [[fallthrough]];  // a lone ESC, or one whose rest never came
      case Escape::kNone:
        decoded.keys.push_back(kEsc);
        ++decoded.used;
        break;
      case Escape::kKey:
        decoded.keys.push_back('\0');
        decoded.keys.push_back(static_cast<char>(escape.scan));
        decoded.used += escape.length;
        break;
      case Escape::kUnknown:
        decoded.used += escape.length;
        break;
      case Escape::kTooLong:
        decoded.used += escape.length;
        dropping = escape.rest;
        break;
    }
  }
  return decoded;
}

}  // namespace platform::posix
