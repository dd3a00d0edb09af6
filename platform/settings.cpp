// SPDX-License-Identifier: MIT
// The settings: the settings file's format, and the table that Setting()
// answers from, which the platform fills once.

#include "platform/settings.h"

#include <algorithm>
#include <map>

namespace platform {
namespace {

// Turns the settings file's text into name and value pairs, merges them with the environment's and
// answers lookups from the result. A platform calls ParseSettingsText first and hands its entries
// to ReplaceSettings, which rebuilds the one table shared by Setting, MappedPorts and Settings.
// Until then the table is empty and each setting reads as not set. Nothing here locks the table,
// so it must be filled before other threads read it.
constexpr std::string_view kPortPrefix = "FOSSIL_COM";
constexpr std::string_view kOwnPrefix = "VOSK11D_";

// std::less<> lets find take a string_view without building a string for each lookup.
struct SettingsTable {
  std::map<std::string, std::string, std::less<>> values;
  SettingsSource source;
};

// Built at the first call, so the table can be used while static objects are still being
// initialised, as when settings are loaded before main.
SettingsTable& Table() {
  static SettingsTable table;
  return table;
}

// The n of FOSSIL_COM<n>, 1 to 256; 0 when name is no such setting.
int PortOf(std::string_view name) {
  if (!name.starts_with(kPortPrefix)) return 0;
  name.remove_prefix(kPortPrefix.size());
  // Refusing a leading zero gives each port a single spelling (1, not 01), and three digits at
  // most keep com at 999 or below, far from overflow.
  if (name.empty() || name.size() > 3 || name.front() == '0') return 0;
  int com = 0;
  for (const char c : name) {
    if (c < '0' || c > '9') return 0;
    com = com * 10 + (c - '0');
  }
  return com <= 256 ? com : 0;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  // The carriage return is trimmed only at the end, where a file with CR LF line ends leaves one.
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

}  // namespace

bool IsSettingName(std::string_view name) {
  if (PortOf(name) != 0) return true;
  if (!name.starts_with(kOwnPrefix) || name.size() == kOwnPrefix.size())
    return false;
  for (const char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  return true;
}

SettingsEntries ParseSettingsText(std::string_view text,
                                  std::vector<std::string>* problems) {
  SettingsEntries entries;
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = TrimBlanks(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Counted before blank lines and comments are skipped, so that the number matches the line an
    // editor shows.
    ++number;
    if (line.empty() || line.front() == '#') continue;
    // Only the first = divides the line: VOSK11D_LOG=a=b gives the value a=b.
    const std::size_t equals = line.find('=');
    const std::string_view name =
        equals == std::string_view::npos ? line : line.substr(0, equals);
    if (equals == std::string_view::npos || !IsSettingName(TrimBlanks(name))) {
      problems->push_back(
          "line " + std::to_string(number) + ": `" + std::string(line) +
          "` is not NAME=value with a FOSSIL_COM<n> or VOSK11D_ name; "
          "passed over");
      continue;
    }
    entries.emplace_back(std::string(TrimBlanks(name)),
                         std::string(TrimBlanks(line.substr(equals + 1))));
  }
  return entries;
}

void ReplaceSettings(const SettingsEntries& environment,
                     const SettingsEntries& file, SettingsSource source) {
  SettingsTable& table = Table();
  table.values.clear();
  // A later line of the file wins over an earlier one; the environment over
  // both.
  for (const auto& [name, value] : file) table.values[name] = value;
  // The environment may hold unrelated variables, so its names are filtered here; the file's were
  // checked as they were parsed. An empty value is stored too and so hides the file's.
  for (const auto& [name, value] : environment)
    if (IsSettingName(name)) table.values[name] = value;
  table.source = std::move(source);
}

std::string Setting(std::string_view name) {
  const SettingsTable& table = Table();
  const auto found = table.values.find(name);
  return found == table.values.end() ? std::string() : found->second;
}

std::vector<int> MappedPorts() {
  std::vector<int> ports;
  for (const auto& entry : Table().values)
    if (const int com = PortOf(entry.first); com != 0) ports.push_back(com);
  // The map orders names as text, with FOSSIL_COM10 before FOSSIL_COM2, so the numbers need a sort
  // of their own.
  std::sort(ports.begin(), ports.end());
  return ports;
}

const SettingsSource& Settings() { return Table().source; }

}  // namespace platform
