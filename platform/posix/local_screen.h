// SPDX-License-Identifier: MIT
#pragma once
// The sysop's own screen: what a Linux terminal needs so that the local
// output looks as it did under DOS's ANSI driver. The door's bytes are code
// page 437 and assume that a clear-screen also homes the cursor; a UTF-8
// terminal shows neither by itself. A file or pipe gets the bytes unchanged,
// so a redirection records the session byte for byte.

#include <string>
#include <string_view>

namespace platform::posix {

/// True when the character set of the locale (LC_ALL, LC_CTYPE or LANG, the
/// first one set) is UTF-8.
bool LocaleIsUtf8();

/// The translation for one output. It keeps its place in an escape sequence
/// from one call to the next, since the output comes in pieces of any size.
class LocalScreen {
 public:
  /// Passes every byte unchanged, as a file or pipe wants.
  LocalScreen() = default;
  /// terminal false: every byte passes unchanged. utf8: code page 437 is
  /// shown as the matching Unicode characters.
  LocalScreen(bool terminal, bool utf8) : terminal_(terminal), utf8_(utf8) {}

  /// What the output is to get for bytes: on a terminal, ESC [ 2 J is
  /// followed by a cursor-home unless the bytes home the cursor themselves
  /// right after it, and on a UTF-8 terminal characters 128 to 255, 127 and
  /// the pictures of the low characters (all but NUL, BEL, BS, TAB, LF, CR
  /// and ESC) become UTF-8. Bytes of an escape sequence that has not ended
  /// are held until it does.
  std::string Translate(std::string_view bytes);

 private:
  void Text(unsigned char byte, std::string* out);
  void SequenceDone(std::string* out);

  bool terminal_ = false;
  bool utf8_ = false;
  std::string sequence_;    // the escape sequence being read, from its ESC
  bool home_owed_ = false;  // a clear-screen went out without a home yet
};

}  // namespace platform::posix
