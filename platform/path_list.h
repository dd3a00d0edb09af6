// SPDX-License-Identifier: MIT
#pragma once
// The entries of a PATH-style list, split at each ':' and kept in order,
// empty entries included (each caller decides what an empty one means).

#include <cstddef>
#include <string_view>
#include <vector>

namespace platform {

inline std::vector<std::string_view> PathEntries(std::string_view path) {
  std::vector<std::string_view> entries;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find(':', start);
    if (end == std::string_view::npos) end = path.size();
    entries.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return entries;
}

}  // namespace platform
