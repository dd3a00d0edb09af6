// SPDX-License-Identifier: MIT
// The sysop's settings as the door loads them before main: its environment
// and its settings file, on any bytes. Up to the first NUL the input is the
// environment, a variable a line (as a BBS may hand it over: a line without
// '=', a name twice, names that are not settings); after it, the settings
// file. Every setting (the port map, VOSK11D_LOG, VOSK11D_LOCAL_COPY, ...)
// is then what the environment gives it, even empty, else what the file's
// last NAME=value line for it gives, its blanks trimmed, else empty; only
// FOSSIL_COM<n> and VOSK11D_ names are settings; the ports mapped are those
// named; and each line of the file that says something but is no setting
// is one problem, named by its number.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/settings_posix.h"
#include "platform/settings.h"
#include "tests/fuzz/support.h"

extern char** environ;

namespace {

// A setting's name as the sysop guide gives it: FOSSIL_COM1 to
// FOSSIL_COM256, or VOSK11D_ and capitals, digits or underscores.
int PortNamed(std::string_view name) {
  constexpr std::string_view kPort = "FOSSIL_COM";
  if (!name.starts_with(kPort)) return 0;
  const std::string_view digits = name.substr(kPort.size());
  if (digits.empty() || digits.size() > 3 || digits[0] == '0') return 0;
  if (!std::all_of(digits.begin(), digits.end(),
                   [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  const int port = std::stoi(std::string(digits));
  return port <= 256 ? port : 0;
}

bool NamesASetting(std::string_view name) {
  constexpr std::string_view kOwn = "VOSK11D_";
  if (PortNamed(name) != 0) return true;
  return name.starts_with(kOwn) && name.size() > kOwn.size() &&
         std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
         });
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  EnterScratchDirectory();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view environment = input.substr(0, nul);
  const std::string_view file_text = nul == std::string_view::npos
                                         ? std::string_view()
                                         : input.substr(nul + 1);
  // A larger file is refused whole, which its own test shows.
  if (file_text.size() > 64 * 1024) return 0;
  const std::string file = std::filesystem::current_path() / "settings.conf";
  WriteFile("settings.conf", file_text);

  // The environment, the settings file named last: the door takes
  // VOSK11D_CONF, as every setting, from the last of the name.
  std::vector<std::string> variables;
  for (std::size_t start = 0; start < environment.size();) {
    const std::size_t end =
        std::min(environment.find('\n', start), environment.size());
    variables.emplace_back(environment.substr(start, end - start));
    start = end + 1;
  }
  variables.push_back("VOSK11D_CONF=" + file);
  std::vector<char*> pointers;
  for (std::string& variable : variables) pointers.push_back(variable.data());
  pointers.push_back(nullptr);
  char** const kept = environ;
  environ = pointers.data();
  platform::posix::SettingsLoad();
  environ = kept;

  // What each name should be, and the problems the file should have.
  std::map<std::string, std::string, std::less<>> from_environment, from_file;
  for (const std::string& variable : variables) {
    const std::size_t equals = variable.find('=');
    if (equals == std::string::npos) continue;
    const std::string name = variable.substr(0, equals);
    if (NamesASetting(name))
      from_environment[name] = variable.substr(equals + 1);
  }
  std::vector<int> bad_lines;
  int number = 0;
  for (std::string_view rest = file_text; !rest.empty();) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = Trimmed(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
    ++number;
    if (line.empty() || line.front() == '#') continue;
    const std::size_t equals = line.find('=');
    const std::string_view name =
        Trimmed(line.substr(0, std::min(equals, line.size())));
    if (equals == std::string_view::npos || !NamesASetting(name)) {
      bad_lines.push_back(number);
      continue;
    }
    from_file[std::string(name)] = Trimmed(line.substr(equals + 1));
  }

  std::set<std::string> names = {"VOSK11D_LOG", "VOSK11D_LOCAL_COPY",
                                 "FOSSIL_COM1", "PATH"};
  std::set<int> ports;
  for (const auto* table : {&from_environment, &from_file})
    for (const auto& [name, value] : *table) {
      names.insert(name);
      if (const int port = PortNamed(name); port != 0) ports.insert(port);
    }
  for (const std::string& variable : variables)
    names.insert(variable.substr(0, variable.find('=')));
  for (const std::string& name : names) {
    const auto in_environment = from_environment.find(name);
    const auto in_file = from_file.find(name);
    const std::string want = in_environment != from_environment.end()
                                 ? in_environment->second
                             : in_file != from_file.end() ? in_file->second
                                                          : std::string();
    if (platform::Setting(name) != want) __builtin_trap();
  }
  if (platform::MappedPorts() != std::vector<int>(ports.begin(), ports.end()))
    __builtin_trap();

  const platform::SettingsSource& source = platform::Settings();
  if (source.file != file || !source.file_read ||
      source.problems.size() != bad_lines.size())
    __builtin_trap();
  for (std::size_t i = 0; i < bad_lines.size(); ++i)
    if (source.problems[i].find(", line " + std::to_string(bad_lines[i]) +
                                ": ") == std::string::npos)
      __builtin_trap();
  return 0;
}
