// SPDX-License-Identifier: MIT
#pragma once
// Loading the settings of platform/settings.h on Linux.

namespace platform::posix {

/// Reads the environment and the settings file into the settings. Runs once
/// before main; a test that changes the environment runs it again.
void SettingsLoad();

}  // namespace platform::posix
