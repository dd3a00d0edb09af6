// SPDX-License-Identifier: MIT
#pragma once
// The check command: vosk11d --check [KEYWORD], run in a node's directory
// with the port map set (vosk11d-node --check DIRECTORY PORTMAP [KEYWORD]
// starts it so), says without a caller what a visit would find.

/// Writes on standard output, one line each, what the program file, the
/// text store, the drop file of the keyword (DOOR when none is given), the
/// port it names, the settings file and the sysop log are, each with
/// whether a visit would get past it; then ends the program: exit code 0
/// when a visit would start, 1 when it would not.
[[noreturn]] void RunCheck();
