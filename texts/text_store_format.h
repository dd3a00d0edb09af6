// SPDX-License-Identifier: MIT
#pragma once
// The text store file, vosk11d.ovr: written by the build's text store
// builder (tools/), read by the program at start-up and whenever a module is
// called. Numbers are unsigned and little-endian.
//
//   offset  size     contents
//   0       8        signature "VOSKTEXT"
//   8       2        format version, 1
//   10      2        number of modules, 86
//   12      86 x 12  the index, one entry per module in module order (the
//                    foreword, then papers 1 to 85): the module's offset
//                    from the start of the file (4), its length in bytes
//                    (4), and the CRC-32 of its bytes (4)
//   1044             the modules
//
// A module is its text as it is shown: lines of at most 79 characters, each
// ended by CR LF, laid out for an 80-column screen (texts/text_layout.h).
// Its first line is its heading.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crc32.h"

inline constexpr std::string_view kTextStoreSignature = "VOSKTEXT";
inline constexpr std::uint16_t kTextStoreVersion = 1;
inline constexpr int kTextStoreModules = 86;
inline constexpr std::size_t kTextStoreHeaderSize = 12;
inline constexpr std::size_t kTextStoreEntrySize = 12;
inline constexpr std::size_t kTextStoreIndexEnd =
    kTextStoreHeaderSize + kTextStoreModules * kTextStoreEntrySize;
static_assert(kTextStoreIndexEnd == 1044);

/// The longest module a store may hold: thirty times the longest paper as
/// laid out, and little enough that every node can hold one in its module
/// memory on the smallest board. An index that claims more is no store of
/// ours, even when the file is that large.
inline constexpr std::uint32_t kTextStoreModuleLimit = 1 << 20;

/// The widest line a module holds: one less than the screen, so that no
/// line ever makes the terminal wrap.
inline constexpr std::size_t kTextLineWidth = 79;

struct TextStoreEntry {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  std::uint32_t crc = 0;
};

using TextStoreIndex = std::array<TextStoreEntry, kTextStoreModules>;

namespace text_store_format {

inline void PutNumber(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

inline std::uint32_t GetNumber(std::string_view in, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(in[at + i]);
  return value;
}

}  // namespace text_store_format

/// The whole store file for the modules, given in module order. There must
/// be kTextStoreModules of them.
inline std::string TextStoreEncode(const std::vector<std::string>& modules) {
  using text_store_format::PutNumber;
  std::string store(kTextStoreSignature);
  PutNumber(store, kTextStoreVersion, 2);
  PutNumber(store, static_cast<std::uint32_t>(modules.size()), 2);
  std::size_t offset =
      kTextStoreHeaderSize + modules.size() * kTextStoreEntrySize;
  for (const std::string& module : modules) {
    PutNumber(store, static_cast<std::uint32_t>(offset), 4);
    PutNumber(store, static_cast<std::uint32_t>(module.size()), 4);
    PutNumber(store, platform::Crc32(module), 4);
    offset += module.size();
  }
  for (const std::string& module : modules) store += module;
  return store;
}

/// Reads the header and index, the first kTextStoreIndexEnd bytes of a file
/// of file_size bytes, into *index. False when they are not a store of this
/// format: a wrong signature, version or module count, a module longer than
/// kTextStoreModuleLimit, or one that does not lie wholly after the index
/// and inside the file.
inline bool TextStoreDecode(std::string_view header, std::uint64_t file_size,
                            TextStoreIndex* index) {
  using text_store_format::GetNumber;
  if (header.size() < kTextStoreIndexEnd || file_size < kTextStoreIndexEnd)
    return false;
  if (header.substr(0, kTextStoreSignature.size()) != kTextStoreSignature ||
      GetNumber(header, 8, 2) != kTextStoreVersion ||
      GetNumber(header, 10, 2) != kTextStoreModules)
    return false;
  for (std::size_t i = 0; i < index->size(); ++i) {
    const std::size_t at = kTextStoreHeaderSize + i * kTextStoreEntrySize;
    TextStoreEntry& entry = (*index)[i];
    entry.offset = GetNumber(header, at, 4);
    entry.length = GetNumber(header, at + 4, 4);
    entry.crc = GetNumber(header, at + 8, 4);
    if (entry.offset < kTextStoreIndexEnd ||
        entry.length > kTextStoreModuleLimit ||
        std::uint64_t{entry.offset} + entry.length > file_size)
      return false;
  }
  return true;
}
