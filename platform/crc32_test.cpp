// SPDX-License-Identifier: MIT
#include "platform/crc32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// The CRC one bit at a time, straight from the polynomial: what the tables
// must agree with.
std::uint32_t BitByBit(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char byte : bytes) {
    crc ^= static_cast<unsigned char>(byte);
    for (int k = 0; k < 8; ++k)
      crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return ~crc;
}

std::string AllByteValues() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  return bytes;
}

TEST(Crc32Test, KnownValues) {
  struct Case {
    const char* name;
    std::string bytes;
    std::uint32_t crc;
  };
  const Case cases[] = {
      {"nothing", "", 0x00000000u},
      {"a", "a", 0xE8B7BE43u},
      {"abc", "abc", 0x352441C2u},
      {"the check string", "123456789", 0xCBF43926u},
      {"the fox", "The quick brown fox jumps over the lazy dog", 0x414FA339u},
      {"32 zero bytes", std::string(32, '\0'), 0x190A55ADu},
      {"32 bytes of FF", std::string(32, '\377'), 0xFF6CAB0Bu},
      {"every byte value once", AllByteValues(), 0x29058C73u},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::Crc32(c.bytes), c.crc) << c.name;
}

TEST(Crc32Test, EveryLengthAndEverySplitAgreesWithTheBitwiseCrc) {
  std::string bytes;
  for (int i = 0; i < 70; ++i) bytes.push_back(static_cast<char>(i * 37 + 200));
  for (std::size_t length = 0; length <= bytes.size(); ++length) {
    const std::string_view whole = std::string_view(bytes).substr(0, length);
    const std::uint32_t want = BitByBit(whole);
    EXPECT_EQ(platform::Crc32(whole), want) << length;
    for (std::size_t split = 0; split <= length; ++split)
      EXPECT_EQ(platform::Crc32(whole.substr(split),
                                platform::Crc32(whole.substr(0, split))),
                want)
          << length << " split at " << split;
  }
}

TEST(Crc32Test, LongRunsAtEveryAlignmentAgreeWithTheBitwiseCrc) {
  // Past the 64 bytes that the folding path starts at and the 256 that the
  // wide one does, each length that leaves a different tail for the narrow
  // folds and the tables, from every start in a word.
  std::string bytes;
  for (int i = 0; i < 1200; ++i)
    bytes.push_back(static_cast<char>((i * 7919 + i / 13) & 0xFF));
  for (std::size_t start = 0; start < 8; ++start) {
    for (const std::size_t length :
         {63u,  64u,  65u,  79u,  80u,  127u, 128u, 129u, 191u,  255u,
          256u, 257u, 271u, 320u, 383u, 384u, 447u, 511u, 1000u, 1191u}) {
      const std::string_view run =
          std::string_view(bytes).substr(start, length);
      const std::uint32_t want = BitByBit(run);
      EXPECT_EQ(platform::Crc32(run), want) << start << "+" << length;
      EXPECT_EQ(platform::Crc32(run.substr(length / 3),
                                platform::Crc32(run.substr(0, length / 3))),
                want)
          << start << "+" << length << " split at a third";
    }
  }
  EXPECT_EQ(platform::Crc32(std::string(4096, '\0')), 0xC71C0011u);
}

#if VOSK_CRC32_FOLD
TEST(Crc32Test, EachFoldOfThisProcessorAgreesWithTheBitwiseCrc) {
  // Crc32 takes the widest fold a processor has, so a machine with the wide
  // one would test the narrow one only below 256 bytes: each is called on
  // its own here, over lengths that leave every tail of 16-byte steps.
  if (!platform::Crc32CanFold()) GTEST_SKIP() << "no PCLMULQDQ here";
  std::string bytes;
  for (int i = 0; i < 1200; ++i)
    bytes.push_back(static_cast<char>((i * 7919 + i / 13) & 0xFF));
  for (const std::size_t length : {64u, 80u, 256u, 272u, 320u, 384u, 1184u}) {
    const std::string_view run = std::string_view(bytes).substr(3, length);
    const std::uint32_t want = BitByBit(run);
    EXPECT_EQ(~platform::Crc32Folded(0xFFFFFFFFu, run.data(), length), want)
        << "narrow fold, " << length;
#if VOSK_CRC32_WIDE
    if (length >= 256 && platform::Crc32CanFoldWide()) {
      EXPECT_EQ(~platform::Crc32FoldedWide(0xFFFFFFFFu, run.data(), length),
                want)
          << "wide fold, " << length;
    }
#endif
  }
}
#endif

}  // namespace
