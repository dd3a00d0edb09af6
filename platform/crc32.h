// SPDX-License-Identifier: MIT
#pragma once
// CRC-32 (the polynomial of zip and PNG), for the executable's integrity
// stamp and the text store's module checksums.
//
// Where the processor multiplies without carries (x86-64's PCLMULQDQ), the
// CRC is folded: 64 bytes a step are multiplied forward by constants, x^n
// mod the polynomial, and added in, and the last 128 bits are reduced to 32
// by Barrett's method, about six times as fast as the tables over the
// program file; where it multiplies 256-bit registers too (VPCLMULQDQ with
// AVX2), 128 bytes a step, about twice as fast again. An arm64 processor with
// the CRC32 instructions takes eight bytes an instruction. Elsewhere, for what
// the folds leave over, and when the compiler evaluates it, eight bytes a step
// by slicing: table k holds the CRC of a byte followed by k zero bytes, so
// eight lookups, one per byte of the step, combine into the CRC of all eight.
// Every path reads the bytes as bytes, so all give the same result on a machine
// of either byte order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VOSK_CRC32_FOLD 1
// The C library's header is C, whose _Bool clang's C++ refuses: a clang
// build asks the processor itself.
#if __has_include(<sys/platform/x86.h>) && !defined(__clang__)
#include <sys/platform/x86.h>
#define VOSK_CRC32_FEATURES_FOUND 1
#else
#include <cpuid.h>
#endif
#elif defined(__aarch64__) && defined(__linux__) && defined(__GNUC__)
#include <arm_acle.h>
#include <sys/auxv.h>
#define VOSK_CRC32_ARM64 1
#endif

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

#if VOSK_CRC32_FOLD
#define VOSK_CRC32_TARGET __attribute__((target("pclmul,sse4.1")))

VOSK_CRC32_TARGET inline __m128i Crc32Load(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// x folded forward over 128 bits times k's two halves, next added in.
VOSK_CRC32_TARGET inline __m128i Crc32FoldIn(__m128i x, __m128i k,
                                             __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00),
                                     _mm_clmulepi64_si128(x, k, 0x11)),
                       next);
}

/// The inner CRC folded on from four 16-byte lanes x1 to x4, which stand
/// for the 64 bytes before p, over size more bytes at p (a multiple of 16),
/// and reduced to 32 bits.
VOSK_CRC32_TARGET inline std::uint32_t Crc32FoldOn(__m128i x1, __m128i x2,
                                                   __m128i x3, __m128i x4,
                                                   const char* p,
                                                   std::size_t size) {
  // x^(512+32) and x^(512-32), x^(128+32) and x^(128-32), x^64 mod P,
  // bit-reflected; then P itself and floor(x^64 / P) for the reduction.
  const __m128i by_64 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
  const __m128i by_16 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
  const __m128i by_8 = _mm_set_epi64x(0, 0x163cd6124);
  const __m128i barrett = _mm_set_epi64x(0x1f7011641, 0x1db710641);
  const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
  for (; size >= 64; p += 64, size -= 64) {
    x1 = Crc32FoldIn(x1, by_64, Crc32Load(p));
    x2 = Crc32FoldIn(x2, by_64, Crc32Load(p + 16));
    x3 = Crc32FoldIn(x3, by_64, Crc32Load(p + 32));
    x4 = Crc32FoldIn(x4, by_64, Crc32Load(p + 48));
  }
  x1 = Crc32FoldIn(Crc32FoldIn(Crc32FoldIn(x1, by_16, x2), by_16, x3), by_16,
                   x4);
  for (; size >= 16; p += 16, size -= 16)
    x1 = Crc32FoldIn(x1, by_16, Crc32Load(p));
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8),
                     _mm_clmulepi64_si128(by_16, x1, 0x01));
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), by_8, 0x00),
                     _mm_srli_si128(x1, 4));
  const __m128i folded = x1;
  x1 = _mm_and_si128(
      _mm_clmulepi64_si128(_mm_and_si128(x1, low32), barrett, 0x10), low32);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, barrett, 0x00), folded);
  return static_cast<std::uint32_t>(_mm_extract_epi32(x1, 1));
}

/// The inner CRC (not inverted) continued over size bytes at p: at least
/// 64, a multiple of 16.
VOSK_CRC32_TARGET inline std::uint32_t Crc32Folded(std::uint32_t crc,
                                                   const char* p,
                                                   std::size_t size) {
  const __m128i x1 = _mm_xor_si128(Crc32Load(p), _mm_cvtsi32_si128(int(crc)));
  return Crc32FoldOn(x1, Crc32Load(p + 16), Crc32Load(p + 32),
                     Crc32Load(p + 48), p + 64, size - 64);
}

#if VOSK_CRC32_FEATURES_FOUND
#define VOSK_CRC32_WIDE 1
#define VOSK_CRC32_WIDE_TARGET \
  __attribute__((target("avx2,vpclmulqdq,pclmul,sse4.1")))

VOSK_CRC32_WIDE_TARGET inline __m256i Crc32WideLoad(const char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Both 16-byte lanes of x folded forward, each by its own half of k.
VOSK_CRC32_WIDE_TARGET inline __m256i Crc32WideFoldIn(__m256i x, __m256i k,
                                                      __m256i next) {
  return _mm256_xor_si256(
      _mm256_xor_si256(_mm256_clmulepi64_epi128(x, k, 0x00),
                       _mm256_clmulepi64_epi128(x, k, 0x11)),
      next);
}

/// Crc32Folded at twice the width, where the processor multiplies 256-bit
/// registers (VPCLMULQDQ): 128 bytes a step in four of them, each lane
/// moved on by x^(1024+32) and x^(1024-32); then the first two are folded
/// 64 bytes on into the last two, and their four lanes go on as
/// Crc32Folded's. At least 128 bytes, a multiple of 16.
VOSK_CRC32_WIDE_TARGET inline std::uint32_t Crc32FoldedWide(std::uint32_t crc,
                                                            const char* p,
                                                            std::size_t size) {
  const __m256i by_128 =
      _mm256_broadcastsi128_si256(_mm_set_epi64x(0x14a7fe880, 0x1e88ef372));
  const __m256i by_64 =
      _mm256_broadcastsi128_si256(_mm_set_epi64x(0x1c6e41596, 0x154442bd4));
  __m256i y1 = _mm256_xor_si256(
      Crc32WideLoad(p), _mm256_zextsi128_si256(_mm_cvtsi32_si128(int(crc))));
  __m256i y2 = Crc32WideLoad(p + 32), y3 = Crc32WideLoad(p + 64),
          y4 = Crc32WideLoad(p + 96);
  for (p += 128, size -= 128; size >= 128; p += 128, size -= 128) {
    y1 = Crc32WideFoldIn(y1, by_128, Crc32WideLoad(p));
    y2 = Crc32WideFoldIn(y2, by_128, Crc32WideLoad(p + 32));
    y3 = Crc32WideFoldIn(y3, by_128, Crc32WideLoad(p + 64));
    y4 = Crc32WideFoldIn(y4, by_128, Crc32WideLoad(p + 96));
  }
  y3 = Crc32WideFoldIn(y1, by_64, y3);
  y4 = Crc32WideFoldIn(y2, by_64, y4);
  return Crc32FoldOn(
      _mm256_castsi256_si128(y3), _mm256_extracti128_si256(y3, 1),
      _mm256_castsi256_si128(y4), _mm256_extracti128_si256(y4, 1), p, size);
}
#undef VOSK_CRC32_WIDE_TARGET
#endif

/// Whether the processor has PCLMULQDQ and SSE4.1. The C library's answer,
/// where it gives one, from what it found at its start: each CPUID traps
/// to the hypervisor in a virtual machine (about 5 us apiece), and the
/// compiler's own check asks some ten of them before main.
inline bool Crc32CanFold() {
#if VOSK_CRC32_FEATURES_FOUND
  return CPU_FEATURE_ACTIVE(PCLMULQDQ) && CPU_FEATURE_ACTIVE(SSE4_1);
#else
  unsigned a = 0, b = 0, c = 0, d = 0;
  return __get_cpuid(1, &a, &b, &c, &d) != 0 && (c & bit_PCLMUL) != 0 &&
         (c & bit_SSE4_1) != 0;
#endif
}

#if VOSK_CRC32_WIDE
/// Whether the processor multiplies 256-bit registers (VPCLMULQDQ, AVX2) and
/// the system saves them: the C library's answer, as for Crc32CanFold.
inline bool Crc32CanFoldWide() {
  return CPU_FEATURE_ACTIVE(VPCLMULQDQ) && CPU_FEATURE_ACTIVE(AVX2);
}
#endif

/// Continues the inner CRC over what of size bytes at p this processor
/// takes faster than the tables; how many bytes that was.
inline std::size_t Crc32Accelerated(std::uint32_t* crc, const char* p,
                                    std::size_t size) {
  if (size < 64 || !Crc32CanFold()) return 0;
  const std::size_t folded = size & ~std::size_t{15};
#if VOSK_CRC32_WIDE
  if (folded >= 256 && Crc32CanFoldWide()) {
    *crc = Crc32FoldedWide(*crc, p, folded);
    return folded;
  }
#endif
  *crc = Crc32Folded(*crc, p, folded);
  return folded;
}
#undef VOSK_CRC32_TARGET
#elif VOSK_CRC32_ARM64
/// The inner CRC continued over size bytes at p, a multiple of 8.
__attribute__((target("+crc"))) inline std::uint32_t Crc32Instructions(
    std::uint32_t crc, const char* p, std::size_t size) {
  for (; size >= 8; p += 8, size -= 8) {
    // Two little-endian words, which the compiler makes one load; a loop
    // over the eight bytes it keeps as eight.
    const std::uint64_t word = Crc32Word(p) | std::uint64_t{Crc32Word(p + 4)}
                                                  << 32;
    crc = __crc32d(crc, word);
  }
  return crc;
}

inline std::size_t Crc32Accelerated(std::uint32_t* crc, const char* p,
                                    std::size_t size) {
  static const bool has = (::getauxval(AT_HWCAP) & HWCAP_CRC32) != 0;
  if (!has) return 0;
  const std::size_t whole = size & ~std::size_t{7};
  *crc = Crc32Instructions(*crc, p, whole);
  return whole;
}
#else
inline std::size_t Crc32Accelerated(std::uint32_t*, const char*, std::size_t) {
  return 0;
}
#endif

/// Continues a CRC-32 over more bytes; start with crc = 0.
constexpr std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc = 0) {
  const Crc32Tables& t = kCrc32Tables;
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  crc = ~crc;
  if (!std::is_constant_evaluated()) {
    const std::size_t done = Crc32Accelerated(&crc, p, left);
    p += done;
    left -= done;
  }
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
