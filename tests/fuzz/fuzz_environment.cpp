// SPDX-License-Identifier: MIT
// What the door takes from its environment beside the settings, on any
// values. Byte 0 chooses which:
//   bit 7 clear, PATH: the rest is PATH, along which the text store is
//     looked for after the current directory (bit 3: the store is there)
//     and the program's own directory (bit 4: the program is in c, else
//     its path is unknown); the store is in the directories a, b and c as
//     bits 0 to 2 say. PATH is split at every ':' and nothing else, and the
//     store taken is the first of those places that holds one (an empty
//     entry adds none: it is the current directory); with none, the places
//     tried are named in that order.
//   bit 7 set, the locale: the rest is LC_ALL, LC_CTYPE and LANG, parted by
//     NULs, each set only as bits 0 to 2 say. The first of them set and not
//     empty decides, as LC_ALL alone with its value does, none decides
//     "not UTF-8", a name of known meaning has it, and the program's own
//     locale is as it was after the look.

#include <locale.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fake/fake.h"
#include "platform/path_list.h"
#include "platform/posix/local_screen.h"
#include "platform/system.h"
#include "tests/fuzz/support.h"
#include "texts/text_store.h"

namespace {

constexpr std::string_view kStoreName = "vosk11d.ovr";

std::string InDirectory(std::string_view directory) {
  std::string path(directory);
  if (!path.ends_with('/')) path += '/';
  return path + std::string(kStoreName);
}

bool HoldsTheStore(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) &&
         ::access(path.c_str(), R_OK) == 0;
}

void PlaceStore(const std::string& directory, bool there) {
  std::filesystem::create_directories(directory);
  const std::string path = directory + "/" + std::string(kStoreName);
  if (there) {
    WriteFile(path, "no store, but a file of its name");
  } else {
    std::filesystem::remove(path);
  }
}

void CheckPath(unsigned options, std::string_view path) {
  const std::vector<std::string_view> entries = platform::PathEntries(path);
  std::string joined;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].find(':') != std::string_view::npos) __builtin_trap();
    joined += (i == 0 ? "" : ":") + std::string(entries[i]);
  }
  if (entries.empty() || joined != path) __builtin_trap();

  EnterScratchDirectory();
  const std::string here = std::filesystem::current_path();
  PlaceStore(here, options & 8);
  PlaceStore(here + "/a", options & 1);
  PlaceStore(here + "/b", options & 2);
  PlaceStore(here + "/c", options & 4);
  fake::Reset();
  const bool self = options & 16;
  fake::SetSelfPath(self ? here + "/c/vosk11d" : "");
  fake::SetPathVariable(path);

  // The places in order, and the first that holds a store; the current
  // directory as the platform names it.
  const std::string current = platform::CurrentDirectory();
  std::vector<std::string> places = {InDirectory(current)};
  std::string looked_in = current;
  if (self) {
    places.push_back(here + "/c/" + std::string(kStoreName));
    looked_in += ", " + here + "/c/";
  }
  for (const std::string_view entry : entries) {
    if (entry.empty()) continue;
    places.push_back(InDirectory(entry));
    looked_in += ", " + std::string(entry);
  }
  std::string want;
  for (std::size_t i = 0; i < places.size() && want.empty(); ++i)
    if (HoldsTheStore(i == 0 ? std::string(kStoreName) : places[i]))
      want = places[i];

  const TextStoreFinding finding = TextStoreOpen();
  TextStoreReset();
  if (finding.path != want) __builtin_trap();
  if (want.empty() && (finding.outcome != TextStoreFinding::kNotFound ||
                       finding.looked_in != looked_in))
    __builtin_trap();
  if (!want.empty() && finding.outcome == TextStoreFinding::kNotFound)
    __builtin_trap();
}

// Names whose character set is the same whether or not this machine has
// the locale.
struct KnownLocale {
  std::string_view name;
  bool utf8;
};
constexpr KnownLocale kKnownLocales[] = {
    {"C", false},           {"POSIX", false},     {"C.UTF-8", true},
    {"en_US.UTF-8", true},  {"de_DE.utf8", true}, {"en_GB.ISO-8859-1", false},
    {"ru_RU.KOI8-R", false}};

constexpr const char* kLocaleVariables[] = {"LC_ALL", "LC_CTYPE", "LANG"};

void CheckLocale(unsigned options, std::string_view values) {
  std::string value[3];
  for (int i = 0; i < 3; ++i) {
    const std::size_t nul = values.find('\0');
    value[i] = values.substr(0, nul);
    values.remove_prefix(nul == std::string_view::npos ? values.size()
                                                       : nul + 1);
  }
  std::string deciding;
  bool decided = false;
  for (int i = 0; i < 3; ++i) {
    const bool set = options & (1u << i);
    if (set) {
      ::setenv(kLocaleVariables[i], value[i].c_str(), 1);
    } else {
      ::unsetenv(kLocaleVariables[i]);
    }
    if (set && !value[i].empty() && !decided) {
      deciding = value[i];
      decided = true;
    }
  }
  const std::string before = ::setlocale(LC_CTYPE, nullptr);
  const bool utf8 = platform::posix::LocaleIsUtf8();
  if (before != ::setlocale(LC_CTYPE, nullptr)) __builtin_trap();
  if (!decided && utf8) __builtin_trap();
  for (const KnownLocale& known : kKnownLocales)
    if (decided && deciding == known.name && utf8 != known.utf8)
      __builtin_trap();

  ::unsetenv("LC_CTYPE");
  ::unsetenv("LANG");
  if (decided) {
    ::setenv("LC_ALL", deciding.c_str(), 1);
  } else {
    ::unsetenv("LC_ALL");
  }
  if (platform::posix::LocaleIsUtf8() != utf8) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 0x80) {
    CheckLocale(data[0], rest);
  } else {
    // An environment variable ends at its first NUL.
    CheckPath(data[0], rest.substr(0, rest.find('\0')));
  }
  return 0;
}
