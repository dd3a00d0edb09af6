// SPDX-License-Identifier: MIT
#pragma once
// CRC-32 (the polynomial of zip and PNG), for the executable's integrity
// stamp and the text store's module checksums.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

inline constexpr std::array<std::uint32_t, 256> kCrc32Table = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}();

/// Continues a CRC-32 over more bytes; start with crc = 0.
constexpr std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc = 0) {
  crc = ~crc;
  for (const char byte : bytes)
    crc = kCrc32Table[(crc ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

static_assert(Crc32("123456789") == 0xCBF43926u);

}  // namespace platform
