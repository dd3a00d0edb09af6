// SPDX-License-Identifier: MIT
// Edited line input, the same over the real keyboard and the scripted one.

#include <string>

#include "platform/console.h"

namespace platform {

std::string LocalReadLine(std::size_t max_length) {
  std::string line;
  for (;;) {
    const char key = LocalReadKey();
    switch (key) {
      case '\r':
      // A line feed too: keys typed before the terminal was put in raw mode
      // arrive with their Enter turned into one, and so do piped lines.
      case '\n':
        LocalWrite("\r\n");
        return line;
      case '\b':
      case '\177':
        if (!line.empty()) {
          line.pop_back();
          LocalWrite("\b \b");
        }
        break;
      case '\033':
        while (!line.empty()) {
          line.pop_back();
          LocalWrite("\b \b");
        }
        break;
      case '\0':
        LocalReadKey();  // the scan code of an extended key: not a character
        break;
      default:
        if (static_cast<unsigned char>(key) >= 32 && line.size() < max_length) {
          line.push_back(key);
          LocalWrite(std::string_view(&key, 1));
        }
        break;
    }
  }
}

}  // namespace platform
