// SPDX-License-Identifier: MIT
#pragma once
// The local keyboard's bytes as the keys of a PC keyboard. What a terminal
// sends for an extended key (the arrows, Home, End, PgUp, PgDn, Ins, Del,
// F1-F10) becomes the 0 and PC scan code that DOS gave for it; any other
// byte is a key as it is. The keyboard (keyboard.cpp) does the reading and
// the timing; this is only the translation.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::posix {

struct DecodedKeys {
  std::string keys;      // in order; an extended key is 0, then its scan code
  bool ctrl_c = false;   // Ctrl-C (byte 3) was among the bytes: no key
  std::size_t used = 0;  // bytes taken; the rest starts an escape sequence
};

/// Where the bytes decoded so far leave off inside a sequence longer than any
/// key's: its first bytes are dropped at once, so that what is held stays
/// small, and the rest of it as it comes.
enum class LongSequence { kNone, kParameters, kIntermediates };

/// The keys at the start of bytes. An escape sequence cut short by the end
/// of bytes is left untaken, for the bytes that may still complete it,
/// unless rest_is_late: then its ESC is the Esc key on its own and the bytes
/// after it are keys of their own. A whole sequence of no key we know is
/// dropped; ESC followed by anything else than '[' or 'O' is the Esc key.
/// long_sequence carries a long one from these bytes to the next, so that
/// it is dropped whole however the reads cut it; without it, bytes are
/// decoded as if nothing came before them.
DecodedKeys DecodeKeys(std::string_view bytes, bool rest_is_late,
                       LongSequence* long_sequence = nullptr);

}  // namespace platform::posix
