// SPDX-License-Identifier: MIT
#pragma once
// What the check command (control/check.h) asks of the platform: a port
// described without opening it, and where the sysop log goes.

#include <string>

namespace platform {

struct Description {
  bool usable = false;  // a visit would get past it
  std::string text;     // in words, for the sysop
};

/// What COM port com (counted from 1) is in the port map, and whether a
/// visit could open it: a device there, something listening at a TCP or
/// Unix-domain address (one connection made and closed at once). Nothing
/// is opened for the caller.
Description DescribePort(int com);

/// Where the sysop log's lines go now, and why there.
Description DescribeSysopLog();

}  // namespace platform
