// SPDX-License-Identifier: MIT
#pragma once
// What the program needs to answer its command line as a Linux program
// does (--help, --version, --check): standard output, and an end that has
// no visit to undo.

#include <string_view>

namespace platform {

/// Writes text to standard output as it stands.
void AnswerWrite(std::string_view text);

/// Ends the program after an answer, with no line in the sysop log.
[[noreturn]] void AnswerExit(int code);

}  // namespace platform
