// SPDX-License-Identifier: MIT
#pragma once
// A small program file for the tests of the integrity check: a
// little-endian ELF file of either class with the stamp note, its stamp
// written in or not.

#include <cstddef>
#include <cstdint>
#include <string>

#include "control/integrity_stamp.h"

namespace stamped_program {

// The file's header, two program headers (a loadable segment of the first
// 256 bytes, a note segment holding the stamp note at 200), code from the
// headers' end to the note, data after it up to 256, then what is not
// loaded (symbols, say) to the end.
inline constexpr std::size_t kNoteAt = 200, kStampAt = kNoteAt + 20,
                             kLoaded = 256;

inline void Put(std::string& bytes, std::size_t offset, std::uint64_t value,
                int size) {
  for (int i = 0; i < size; ++i)
    bytes[offset + static_cast<std::size_t>(i)] =
        static_cast<char>(value >> (8 * i));
}

inline std::string Unstamped(bool wide) {
  std::string file(kLoaded, '\0');
  file.replace(0, 4, "\177ELF");
  file[4] = wide ? 2 : 1;
  file[5] = 1;
  file[6] = 1;
  const std::size_t header = wide ? 64 : 52, entry = wide ? 56 : 32;
  const int word = wide ? 8 : 4;
  Put(file, wide ? 32 : 28, header, word);  // the program headers' offset
  Put(file, wide ? 40 : 32, 0x1234, word);  // the section headers' offset
  Put(file, wide ? 52 : 40, header, 2);
  Put(file, wide ? 54 : 42, entry, 2);
  Put(file, wide ? 56 : 44, 2, 2);
  const std::size_t load = header, note = header + entry;
  Put(file, load, 1, 4);
  Put(file, load + (wide ? 8 : 4), 0, word);
  Put(file, load + (wide ? 32 : 16), kLoaded, word);
  Put(file, note, 4, 4);
  Put(file, note + (wide ? 8 : 4), kNoteAt, word);
  Put(file, note + (wide ? 32 : 16), 28, word);
  Put(file, note + (wide ? 48 : 28), 4, word);
  Put(file, kNoteAt, 8, 4);      // the name's size
  Put(file, kNoteAt + 4, 8, 4);  // the descriptor's size
  Put(file, kNoteAt + 8, 1, 4);  // the type
  file.replace(kNoteAt + 12, 8, std::string("vosk11d\0", 8));
  const std::size_t code = note + entry;
  file.replace(code, kNoteAt - code, std::string(kNoteAt - code, 'c'));
  const std::size_t data = kStampAt + kStampSize;
  file.replace(data, kLoaded - data, std::string(kLoaded - data, 'd'));
  return file + "symbols and debug sections";
}

inline std::string Stamped(bool wide = true) {
  return *WithStamp(Unstamped(wide));
}

}  // namespace stamped_program
