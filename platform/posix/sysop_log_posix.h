// SPDX-License-Identifier: MIT
#pragma once
// The places of the sysop log on Linux (sysop_log_posix.cpp), beside
// platform/sysop_log.h.

#include <string_view>

namespace platform::posix {

/// The system log's socket.
inline constexpr std::string_view kSystemLogSocket = "/dev/log";

/// Where the log goes when neither VOSK11D_LOG's file nor the system log
/// takes it and standard error is no place for it: vosk11d-<uid>.log here,
/// a directory that every user may write and that outlives a reboot.
inline constexpr std::string_view kFallbackLogDirectory = "/var/tmp";

/// The log starts afresh with other places: for the tests.
void SysopLogUsePlaces(std::string_view system_log_socket,
                       std::string_view fallback_directory);

}  // namespace platform::posix
