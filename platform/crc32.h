// SPDX-License-Identifier: MIT
#pragma once
// CRC-32 (the polynomial of zip and PNG), for the executable's integrity
// stamp and the text store's module checksums.
//
// Eight bytes a step by slicing: table k holds the CRC of a byte followed by
// k zero bytes, so eight lookups, one per byte of the step, combine into the
// CRC of all eight. It reads the bytes one by one, so it needs no aligned
// loads and gives the same result on a machine of either byte order; over
// the program file it is about five times as fast as a byte a step.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

using Crc32Tables = std::array<std::array<std::uint32_t, 256>, 8>;

inline constexpr Crc32Tables kCrc32Tables = [] {
  Crc32Tables tables{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    tables[0][i] = c;
  }
  for (std::size_t k = 1; k < 8; ++k)
    for (std::size_t i = 0; i < 256; ++i)
      tables[k][i] =
          (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFF];
  return tables;
}();

/// The four bytes at p as a little-endian number.
constexpr std::uint32_t Crc32Word(const char* p) {
  return std::uint32_t{static_cast<unsigned char>(p[0])} |
         std::uint32_t{static_cast<unsigned char>(p[1])} << 8 |
         std::uint32_t{static_cast<unsigned char>(p[2])} << 16 |
         std::uint32_t{static_cast<unsigned char>(p[3])} << 24;
}

/// Continues a CRC-32 over more bytes; start with crc = 0.
constexpr std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc = 0) {
  const Crc32Tables& t = kCrc32Tables;
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  crc = ~crc;
  for (; left >= 8; left -= 8, p += 8) {
    const std::uint32_t low = crc ^ Crc32Word(p);
    const std::uint32_t high = Crc32Word(p + 4);
    crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^
          t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^ t[3][high & 0xFF] ^
          t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^
          t[0][high >> 24];
  }
  for (; left > 0; --left, ++p)
    crc = t[0][(crc ^ static_cast<unsigned char>(*p)) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

static_assert(Crc32("123456789") == 0xCBF43926u);

}  // namespace platform
