// SPDX-License-Identifier: MIT
#pragma once
// What ems_posix.cpp offers beside platform/ems.h: the release at program end.

namespace platform::posix {

/// Gives back every expanded-memory page still allocated.
void EmsReleaseAll();

}  // namespace platform::posix
