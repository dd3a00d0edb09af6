// SPDX-License-Identifier: MIT
// The caller's Enter, whatever the line.

#include "platform/posix/enter_key.h"

namespace platform::posix {

void FoldEnter(EnterFold* fold, std::string_view bytes, std::deque<char>* out) {
  for (const char c : bytes) {
    if (fold->after_cr && (c == '\n' || c == '\0')) {
      fold->after_cr = false;
      continue;
    }
    fold->after_cr = c == '\r';
    out->push_back(c);
  }
}

}  // namespace platform::posix
