// SPDX-License-Identifier: MIT
#pragma once
// The stamp that the build appends to the executable, read back by the
// program's integrity self-check. 16 bytes at the very end of the file: the
// 8 bytes "VOSKSTMP", the CRC-32 of every byte before the stamp (4 bytes,
// least significant first), and the number of those bytes (4 bytes, least
// significant first).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/crc32.h"

inline constexpr std::string_view kStampSignature = "VOSKSTMP";
inline constexpr std::size_t kStampSize = 16;

/// The stamp for a file that holds contents.
inline std::string IntegrityStamp(std::string_view contents) {
  std::string stamp(kStampSignature);
  const std::uint32_t crc = platform::Crc32(contents);
  const auto size = static_cast<std::uint32_t>(contents.size());
  for (int i = 0; i < 4; ++i) stamp.push_back(static_cast<char>(crc >> (8 * i)));
  for (int i = 0; i < 4; ++i) stamp.push_back(static_cast<char>(size >> (8 * i)));
  return stamp;
}

/// True when the file ends in a stamp that matches everything before it.
inline bool IntegrityStampValid(std::string_view file) {
  if (file.size() < kStampSize) return false;
  const std::string_view contents = file.substr(0, file.size() - kStampSize);
  return file.substr(contents.size()) == IntegrityStamp(contents);
}
