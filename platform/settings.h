// SPDX-License-Identifier: MIT
#pragma once
// The sysop's settings: the port map (FOSSIL_COM<n>), the log (VOSK11D_LOG),
// the local copy (VOSK11D_LOCAL_COPY) and the others named VOSK11D_...
// Each comes from the environment, else from the settings file: the file
// that VOSK11D_CONF names, else /etc/vosk11d.conf. The file holds lines
// NAME=value, taken as they stand (no quotes, no expansion, no shell); a
// line starting with # and a blank line say nothing. A variable in the
// environment wins over the file even when it is empty, so that a BBS may
// clear what the file sets. They are read once, before the program writes
// its first line.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

/// The settings file looked for when VOSK11D_CONF names none.
inline constexpr std::string_view kSettingsFile = "/etc/vosk11d.conf";

/// The setting's value; empty when it is not set.
std::string Setting(std::string_view name);

/// The COM ports (counted from 1) that a FOSSIL_COM<n> names, in order.
std::vector<int> MappedPorts();

/// Where the settings came from, for the sysop log and the check: the file
/// read (or looked for) and what was wrong in it, one note a problem.
struct SettingsSource {
  std::string file;
  bool file_read = false;
  std::vector<std::string> problems;
};
const SettingsSource& Settings();

// --- For the platforms, which load the settings ---

using SettingsEntries = std::vector<std::pair<std::string, std::string>>;

/// True for a name that is a setting: FOSSIL_COM<n> or VOSK11D_...
bool IsSettingName(std::string_view name);

/// The NAME=value lines of a settings file's text; a line that is neither
/// a setting, a comment nor blank adds a problem naming its number.
SettingsEntries ParseSettingsText(std::string_view text,
                                  std::vector<std::string>* problems);

/// Replaces the settings: the environment's entries win over the file's.
void ReplaceSettings(const SettingsEntries& environment,
                     const SettingsEntries& file, SettingsSource source);

}  // namespace platform
