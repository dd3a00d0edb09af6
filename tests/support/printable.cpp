// SPDX-License-Identifier: MIT
#include "tests/support/printable.h"

#include <algorithm>
#include <cstdio>

// Rewrites bytes as printable ASCII. A backslash comes out as \134, so an escape made here can't
// be mistaken for input text.
std::string Printable(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 27) {
      out += "\\e";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte == '\n') {
      out += "\\n";
    } else if (byte < 32 || byte >= 127 || byte == '\\') {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", byte);
      out += octal;
    } else {
      out += c;
    }
  }
  return out;
}

std::string PrintableTail(std::string_view bytes, std::size_t size) {
  // The min keeps the start from wrapping below zero: 3 bytes with size 10 start at 0.
  return Printable(bytes.substr(bytes.size() - std::min(bytes.size(), size)));
}
