// SPDX-License-Identifier: MIT
#pragma once
// The stamp that the build writes into the executable, read back by the
// program's integrity self-check.
//
// The stamp is the 8-byte descriptor of an ELF note of the program, named
// "vosk11d", type 1: the CRC-32 of the bytes it covers, then their number,
// each 4 bytes in the file's byte order. It covers what the program is made
// of when it runs: the file contents of every loadable segment, as the
// file's program headers give them, except the stamp itself and the ELF file
// header (whose section table fields change when a file is stripped). A
// program can so lose its symbols and debug sections to `strip` or `objcopy`
// and still pass, while a changed byte of its code or data fails the check.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crc32.h"

inline constexpr std::string_view kStampNoteName{"vosk11d\0", 8};
inline constexpr std::uint32_t kStampNoteType = 1;
inline constexpr std::size_t kStampSize = 8;

/// Where the stamp of an executable is, and what it covers.
struct StampLayout {
  struct Range {
    std::uint64_t offset;
    std::uint64_t size;
  };
  std::vector<Range> covered;  // in program header order
  std::uint64_t stamp_offset = 0;
  bool little_endian = true;
};

/// An unsigned number of size bytes at offset in bytes; 0 past their end.
inline std::uint64_t StampNumber(std::string_view bytes, std::size_t offset,
                                 int size, bool little_endian) {
  if (offset > bytes.size() ||
      bytes.size() - offset < static_cast<std::size_t>(size))
    return 0;
  std::uint64_t value = 0;
  for (int i = 0; i < size; ++i) {
    const int at = little_endian ? size - 1 - i : i;
    value = (value << 8) | static_cast<unsigned char>(bytes[offset + at]);
  }
  return value;
}

/// Finds the stamp note and the covered ranges of an ELF file of either
/// class and byte order. read(offset, size) gives the file's bytes there
/// (fewer at its end), as a string or a view. Nothing when the file is no ELF
/// file or has no stamp note.
template <class Read>
std::optional<StampLayout> FindStamp(Read read) {
  const auto header = read(0, 64);
  if (header.size() < 52 || !header.starts_with("\177ELF")) return std::nullopt;
  const bool wide = header[4] == 2;
  if (!wide && header[4] != 1) return std::nullopt;
  StampLayout layout;
  layout.little_endian = header[5] == 1;
  if (!layout.little_endian && header[5] != 2) return std::nullopt;
  const auto number = [&](std::string_view bytes, std::size_t offset,
                          int size) {
    return StampNumber(bytes, offset, size, layout.little_endian);
  };
  const int word = wide ? 8 : 4;
  const std::uint64_t phoff = number(header, wide ? 32 : 28, word);
  const std::uint64_t ehsize = number(header, wide ? 52 : 40, 2);
  const std::uint64_t phentsize = number(header, wide ? 54 : 42, 2);
  const std::uint64_t phnum = number(header, wide ? 56 : 44, 2);
  if (phentsize < (wide ? 56u : 32u) || phnum == 0) return std::nullopt;
  const auto headers = read(phoff, phentsize * phnum);
  if (headers.size() != phentsize * phnum) return std::nullopt;

  constexpr std::uint32_t kLoad = 1, kNote = 4;
  bool found = false;
  for (std::uint64_t i = 0; i < phnum; ++i) {
    const std::size_t entry = static_cast<std::size_t>(i * phentsize);
    const auto type = number(headers, entry, 4);
    const std::uint64_t offset = number(headers, entry + (wide ? 8 : 4), word);
    const std::uint64_t size = number(headers, entry + (wide ? 32 : 16), word);
    const std::uint64_t align = number(headers, entry + (wide ? 48 : 28), word);
    if (type == kLoad) {
      // The file header sits at the start of the first segment.
      const std::uint64_t start = offset < ehsize ? ehsize : offset;
      if (offset + size > start)
        layout.covered.push_back({start, offset + size - start});
    } else if (type == kNote && !found) {
      // Notes are padded to 8 bytes in an 8-aligned segment, else to 4.
      const std::uint64_t pad = align == 8 ? 8 : 4;
      const auto padded = [pad](std::uint64_t n) {
        return (n + pad - 1) / pad * pad;
      };
      const auto notes = read(offset, size);
      std::uint64_t at = 0;
      while (at + 12 <= notes.size()) {
        const std::uint64_t namesz = number(notes, at, 4);
        const std::uint64_t descsz = number(notes, at + 4, 4);
        const std::uint64_t name_at = at + 12;
        const std::uint64_t desc_at = name_at + padded(namesz);
        if (desc_at + descsz > notes.size()) break;
        if (std::string_view(notes).substr(name_at, namesz) == kStampNoteName &&
            number(notes, at + 8, 4) == kStampNoteType &&
            descsz == kStampSize) {
          layout.stamp_offset = offset + desc_at;
          found = true;
          break;
        }
        at = desc_at + padded(descsz);
      }
    }
  }
  if (!found) return std::nullopt;
  return layout;
}

/// The stamp of the file: the CRC-32 of the covered bytes without the stamp's
/// own, and their number, as the file holds them.
template <class Read>
std::string ComputeStamp(const StampLayout& layout, Read read) {
  std::uint32_t crc = 0;
  std::uint64_t count = 0;
  const auto add = [&](std::uint64_t from, std::uint64_t to) {
    if (from >= to) return;
    const auto bytes = read(from, to - from);
    crc = platform::Crc32(bytes, crc);
    count += bytes.size();
  };
  // Each range without whatever part of the stamp lies in it, so that a
  // stamp across a range's edge is no more covered than one inside it.
  const std::uint64_t stamp_end = layout.stamp_offset + kStampSize;
  for (const StampLayout::Range& range : layout.covered) {
    const std::uint64_t end = range.offset + range.size;
    add(range.offset, std::min(end, layout.stamp_offset));
    add(std::max(range.offset, stamp_end), end);
  }
  std::string stamp;
  for (const std::uint64_t value : {std::uint64_t{crc}, count & 0xFFFFFFFFu})
    for (int i = 0; i < 4; ++i) {
      const int shift = 8 * (layout.little_endian ? i : 3 - i);
      stamp.push_back(static_cast<char>(value >> shift));
    }
  return stamp;
}

/// True when the file has a stamp note whose stamp matches its contents.
template <class Read>
bool IntegrityStampValid(Read read) {
  const std::optional<StampLayout> layout = FindStamp(read);
  if (!layout) return false;
  const auto stamp = read(layout->stamp_offset, kStampSize);
  // An unstamped note holds zeros; no program covers zero bytes.
  return stamp == ComputeStamp(*layout, read) &&
         stamp.substr(4) != std::string_view("\0\0\0\0", 4);
}

/// A reader over bytes held in memory, for FindStamp and the rest: views
/// into them, nothing copied. A size is cut to the file's end before it is
/// narrowed, so that a 32-bit program reads what a 64-bit one does.
inline auto StampReader(std::string_view file) {
  return [file](std::uint64_t offset, std::uint64_t size) {
    if (offset >= file.size()) return std::string_view();
    return file.substr(static_cast<std::size_t>(offset),
                       static_cast<std::size_t>(std::min<std::uint64_t>(
                           size, file.size() - offset)));
  };
}

/// The file with its stamp written in, as the build stamps the program;
/// nothing when it has no stamp note. Stamping again gives the same bytes:
/// the stamp does not cover itself.
inline std::optional<std::string> WithStamp(std::string file) {
  const std::optional<StampLayout> layout = FindStamp(StampReader(file));
  if (!layout) return std::nullopt;
  file.replace(static_cast<std::size_t>(layout->stamp_offset), kStampSize,
               ComputeStamp(*layout, StampReader(file)));
  return file;
}
