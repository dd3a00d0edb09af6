// SPDX-License-Identifier: MIT
// Answers on standard output, written straight, without the local output's
// holding and its terminal.

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/command_answer.h"

namespace platform {

void AnswerWrite(std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = ::write(STDOUT_FILENO, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;  // nobody reads it: nothing more to do
    text.remove_prefix(static_cast<std::size_t>(put));
  }
}

void AnswerExit(int code) { std::_Exit(code); }

}  // namespace platform
