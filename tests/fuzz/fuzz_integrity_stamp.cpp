// SPDX-License-Identifier: MIT
// The self-check's reader of the program's own ELF file, whose offsets and
// sizes all come from the file. Byte 0 chooses what the rest is:
//   bit 0 clear: a whole file. Whatever its headers say, the stamp found
//     lies inside the file right after the note's name; a reader that
//     copies and one that views agree; a file that passes is as the stamper
//     leaves it; and what the stamper writes passes (unless it covers no
//     byte) and stays as it is when stamped again, wherever its headers put
//     the stamp, so long as the stamp is not part of them.
//   bit 0 set: changes to a small stamped program (bit 1: of the 64-bit
//     class): each three bytes an offset (two bytes) and the byte put there;
//     with bit 2 the file is then cut to the length in its last two bytes.
//     While the headers still say the same, it passes exactly when no byte
//     it covers has changed: every change within four bytes of each other
//     fails it, as a CRC-32 sees every burst of 32 bits or fewer, and so
//     does a cut into what it covers; changes to what it does not cover
//     (the file header, what is not loaded) never fail it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "control/integrity_stamp.h"
#include "tests/support/stamped_program.h"

namespace {

bool SameLayout(const std::optional<StampLayout>& a,
                const std::optional<StampLayout>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  if (a->stamp_offset != b->stamp_offset ||
      a->little_endian != b->little_endian ||
      a->covered.size() != b->covered.size())
    return false;
  for (std::size_t i = 0; i < a->covered.size(); ++i)
    if (a->covered[i].offset != b->covered[i].offset ||
        a->covered[i].size != b->covered[i].size)
      return false;
  return true;
}

// A reader that hands out copies, as one over a file read piece by piece.
auto CopyingReader(std::string_view file) {
  return [file](std::uint64_t offset, std::uint64_t size) {
    return std::string(StampReader(file)(offset, size));
  };
}

bool Covered(const StampLayout& layout, std::uint64_t at) {
  for (const StampLayout::Range& range : layout.covered)
    if (at >= range.offset && at - range.offset < range.size) return true;
  return false;
}

void CheckAnyFile(const std::string& file) {
  const std::optional<StampLayout> layout = FindStamp(StampReader(file));
  if (!SameLayout(layout, FindStamp(CopyingReader(file)))) __builtin_trap();
  const bool valid = IntegrityStampValid(StampReader(file));
  if (valid != IntegrityStampValid(CopyingReader(file))) __builtin_trap();
  if (!layout) {
    if (valid || WithStamp(file)) __builtin_trap();
    return;
  }
  const std::uint64_t at = layout->stamp_offset;
  if (at < kStampNoteName.size() || at + kStampSize > file.size() ||
      file.substr(at - kStampNoteName.size(), kStampNoteName.size()) !=
          kStampNoteName)
    __builtin_trap();
  const std::string stamped = *WithStamp(file);
  if (valid && stamped != file) __builtin_trap();
  if (stamped.size() != file.size()) __builtin_trap();
  // Where the stamp overlaps the headers or notes that placed it, stamping
  // moves it: nothing more can be said of such a file.
  if (!SameLayout(FindStamp(StampReader(stamped)), layout)) return;
  if (WithStamp(stamped) != stamped) __builtin_trap();
  const bool covers_bytes = std::string_view(stamped).substr(at + 4, 4) !=
                            std::string_view("\0\0\0\0", 4);
  if (IntegrityStampValid(StampReader(stamped)) != covers_bytes)
    __builtin_trap();
}

void CheckChangedProgram(bool wide, bool cut, std::string_view edits) {
  const std::string program = stamped_program::Stamped(wide);
  const std::optional<StampLayout> layout = FindStamp(StampReader(program));
  if (!layout || !IntegrityStampValid(StampReader(program))) __builtin_trap();

  std::string file = program;
  std::size_t length = file.size();
  if (cut && edits.size() >= 2) {
    length = (static_cast<unsigned char>(edits[edits.size() - 2]) |
              static_cast<unsigned char>(edits.back()) << 8) %
             (program.size() + 1);
    edits.remove_suffix(2);
  }
  for (; edits.size() >= 3; edits.remove_prefix(3)) {
    const std::size_t at = (static_cast<unsigned char>(edits[0]) |
                            static_cast<unsigned char>(edits[1]) << 8) %
                           file.size();
    file[at] = edits[2];
  }
  file.resize(length);

  const bool valid = IntegrityStampValid(StampReader(file));
  if (!SameLayout(FindStamp(StampReader(file)), layout)) return;
  const std::uint64_t stamp_at = layout->stamp_offset;
  if (file.compare(stamp_at, kStampSize, program, stamp_at, kStampSize) != 0)
    return;  // a stamp of its own: anyone may stamp a file anew
  std::uint64_t covered_end = 0;
  for (const StampLayout::Range& range : layout->covered)
    covered_end = std::max(covered_end, range.offset + range.size);
  if (file.size() < covered_end) {
    if (valid) __builtin_trap();
    return;
  }
  std::optional<std::size_t> first, last;
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (file[i] == program[i] || !Covered(*layout, i)) continue;
    if (!first) first = i;
    last = i;
  }
  if (!first && !valid) __builtin_trap();
  if (first && *last - *first < 4 && valid) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1,
                              size - 1);
  if (data[0] & 1)
    CheckChangedProgram(data[0] & 2, data[0] & 4, rest);
  else
    CheckAnyFile(std::string(rest));
  return 0;
}
