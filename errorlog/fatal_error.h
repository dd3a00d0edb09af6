// SPDX-License-Identifier: MIT
#pragma once
// The fatal error log: the line "* ERROR <code> occurred on <date> at
// <time>", appended to "error.log" and "news.dat" in the current directory
// and shown on the local screen, never on the caller's line.

#include <string>
#include <string_view>

/// Logs and shows the error line, waits 2000 ms and ends the program with
/// exit code 1. A log file that can be neither appended to nor created is the
/// standard stop on an input/output failure.
[[noreturn]] void FatalError(std::string_view code);

/// The system date as MM/DD/YYYY.
std::string DateText();

/// The system time as h:mm am or hh:mm pm.
std::string TimeText();
