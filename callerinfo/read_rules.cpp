// SPDX-License-Identifier: MIT
// ReadLineField, ParseNumber and UpperCase.

#include "callerinfo/read_rules.h"

#include <algorithm>

namespace {

// Cuts drop-file text into fields and turns field text into numbers or capitals. ReadLineField and
// ReadRecordField share one reader and differ in whether LF ends a line. That reader peeks at a
// byte before taking it, so a line end or end-of-file mark is recognised while still unread. Each
// call leaves the file at the start of the next line, which lets callers read fields in sequence.
constexpr int kCr = 13;
constexpr int kLf = 10;
constexpr int kEndOfFile = 26;

// The end-of-file mark is never taken from the file, so every later call
// meets it again and gives empty text.
std::string ReadField(platform::File file, std::size_t max_length,
                      bool lf_ends_line) {
  auto ends_line = [lf_ends_line](int byte) {
    return byte == kCr || (lf_ends_line && byte == kLf);
  };
  std::string field;
  int byte = platform::FilePeekByte(file);
  while (byte >= 0 && byte != kEndOfFile && !ends_line(byte) &&
         field.size() < max_length) {
    field.push_back(static_cast<char>(platform::FileReadByte(file)));
    byte = platform::FilePeekByte(file);
  }
  // Passes over what did not fit, so the next field starts on the next line: with a limit of 5,
  // "1234567" gives "12345" and the 67 is dropped.
  while (byte >= 0 && byte != kEndOfFile && !ends_line(byte)) {
    platform::FileReadByte(file);
    byte = platform::FilePeekByte(file);
  }
  if (byte == kCr) {
    platform::FileReadByte(file);
    // An LF straight after CR goes with it in record mode too; left behind, it would become the
    // first character of the next field.
    if (platform::FilePeekByte(file) == kLf) platform::FileReadByte(file);
  } else if (byte == kLf && lf_ends_line) {
    platform::FileReadByte(file);
  }
  return field;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
         (c >= 'A' && c <= 'F');
}

int HexValue(char c) {
  if (c <= '9') return c - '0';
  // Setting bit 0x20 makes a capital small, so F and f both give 15. The caller has already
  // checked for a hex digit.
  return (c | 0x20) - 'a' + 10;
}

}  // namespace

std::string ReadLineField(platform::File file, std::size_t max_length) {
  return ReadField(file, max_length, true);
}

std::string ReadRecordField(platform::File file, std::size_t max_length) {
  return ReadField(file, max_length, false);
}

std::int32_t ParseNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const bool hex = i < text.size() && text[i] == '$';
  if (hex) ++i;
  if (i == text.size()) return 0;
  // Wider than the result, so one more digit can be added before the range test without overflow.
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (hex ? !IsHexDigit(c) : !(c >= '0' && c <= '9')) return 0;
    value = value * (hex ? 16 : 10) + (hex ? HexValue(c) : c - '0');
    if (value > 0x7FFFFFFF) return 0;  // does not fit: not a number
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

std::string UpperCase(std::string_view text) {
  std::string upper(text.substr(0, std::min<std::size_t>(text.size(), 255)));
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}
