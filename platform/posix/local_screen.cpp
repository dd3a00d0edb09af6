// SPDX-License-Identifier: MIT
// The sysop's own screen: code page 437 in UTF-8, and a home after a clear.

#include "platform/posix/local_screen.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>
#include <iterator>

namespace platform::posix {
namespace {

constexpr char kEsc = 27;
constexpr std::string_view kHome = "\033[H";
// Longer than any sequence the door sends; what grows past it is no
// sequence and goes out as it stands.
constexpr std::size_t kLongestSequence = 32;

// What each byte of code page 437 shows. The controls that a terminal acts
// on as DOS did (NUL, BEL, BS, TAB, LF, CR, ESC) stay themselves; the other
// low bytes are the pictures the PC's character generator draws for them.
// clang-format off
constexpr char16_t kCp437[256] = {
  0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x0007,  // 00
  0x0008, 0x0009, 0x000A, 0x2642, 0x2640, 0x000D, 0x266B, 0x263C,
  0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
  0x2191, 0x2193, 0x2192, 0x001B, 0x221F, 0x2194, 0x25B2, 0x25BC,
  0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
  0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
  0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
  0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
  0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
  0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
  0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
  0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
  0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
  0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
  0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
  0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
  0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
  0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
  0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
  0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
  0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
  0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
  0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
  0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
  0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
  0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
  0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
  0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
  0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
  0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
  0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
  0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on
static_assert(std::size(kCp437) == 256);

constexpr bool AsciiIsItself() {
  for (int byte = 0x20; byte < 0x7F; ++byte)
    if (kCp437[byte] != byte) return false;
  return true;
}
static_assert(AsciiIsItself());

void AppendUtf8(char16_t code, std::string* out) {
  if (code < 0x80) {
    *out += static_cast<char>(code);
  } else if (code < 0x800) {
    *out += static_cast<char>(0xC0 | (code >> 6));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *out += static_cast<char>(0xE0 | (code >> 12));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// "en_US.UTF-8", "C.utf8", "de_DE.Utf-8@euro".
bool NameSaysUtf8(const char* name) {
  std::string folded;
  for (const char* c = name; *c != '\0' && *c != '@'; ++c)
    if (*c != '-' && *c != '_') folded += static_cast<char>(*c | 0x20);
  return folded.find(".utf8") != std::string::npos;
}

}  // namespace

bool LocaleIsUtf8() {
  const char* name = nullptr;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    name = std::getenv(variable);
    if (name != nullptr && *name != '\0') break;
    name = nullptr;
  }
  if (name == nullptr) return false;
  // The C library knows what a locale's name stands for when the locale is
  // installed; the program's own locale is put back at once.
  bool utf8 = NameSaysUtf8(name);
  const std::string before = ::setlocale(LC_CTYPE, nullptr);
  if (::setlocale(LC_CTYPE, name) != nullptr) {
    utf8 = std::strcmp(::nl_langinfo(CODESET), "UTF-8") == 0;
    ::setlocale(LC_CTYPE, before.c_str());
  }
  return utf8;
}

std::string LocalScreen::Translate(std::string_view bytes) {
  if (!terminal_) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (const char c : bytes) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (sequence_.size() == 1) {  // just after ESC
      if (byte == '[' || (byte >= 0x20 && byte <= 0x7E)) {
        sequence_ += c;
        if (byte != '[') SequenceDone(&out);
        continue;
      }
    } else if (!sequence_.empty()) {  // ESC [ parameters, then a final byte
      if (byte >= 0x20 && byte <= 0x3F && sequence_.size() < kLongestSequence) {
        sequence_ += c;
        continue;
      }
      if (byte >= 0x40 && byte <= 0x7E) {
        sequence_ += c;
        SequenceDone(&out);
        continue;
      }
    }
    if (!sequence_.empty()) {
      // No sequence after all: its bytes are shown as they came.
      const std::string broken = std::move(sequence_);
      sequence_.clear();
      for (const char b : broken) Text(static_cast<unsigned char>(b), &out);
    }
    if (byte == kEsc) {
      sequence_ = c;
    } else {
      Text(byte, &out);
    }
  }
  // The cursor goes home now rather than wait for whatever comes next.
  if (home_owed_) out += kHome;
  home_owed_ = false;
  return out;
}

void LocalScreen::Text(unsigned char byte, std::string* out) {
  if (home_owed_) *out += kHome;
  home_owed_ = false;
  if (utf8_) {
    AppendUtf8(kCp437[byte], out);
  } else {
    *out += static_cast<char>(byte);
  }
}

void LocalScreen::SequenceDone(std::string* out) {
  const char final_byte = sequence_.back();
  const bool control = sequence_[1] == '[';
  if (control && sequence_ == "\033[2J") {
    home_owed_ = true;
  } else if (control && (final_byte == 'H' || final_byte == 'f')) {
    home_owed_ = false;  // the bytes place the cursor themselves
  } else if (!(control && final_byte == 'm') && home_owed_) {
    // Colours leave the cursor alone; any other sequence may move it from
    // where the clear left it, so the home goes out first.
    *out += kHome;
    home_owed_ = false;
  }
  *out += sequence_;
  sequence_.clear();
}

}  // namespace platform::posix
