// SPDX-License-Identifier: MIT
#pragma once
// The caller's Enter, whatever the line. Terminals send Enter as CR, as
// CR LF or, on a telnet connection, as CR NUL; a BBS that hands the door a
// pseudo-terminal or a socket passes the pair on as it came. Each pair is
// one key: the LF or NUL right after a CR is dropped, also when the CR
// ended the previous read. A lone LF, and everything else, stays as it is.

#include <deque>
#include <string_view>

namespace platform::posix {

struct EnterFold {
  bool after_cr = false;  // the last byte taken was a CR
};

/// Appends the caller's bytes to out with each CR LF and CR NUL as one CR.
void FoldEnter(EnterFold* fold, std::string_view bytes, std::deque<char>* out);

}  // namespace platform::posix
