// SPDX-License-Identifier: MIT
// The command line, kept as main() was given it.

#include <string>
#include <vector>

#include "platform/system.h"

namespace platform {
namespace {

std::vector<std::string>& Arguments() {
  static std::vector<std::string> arguments;
  return arguments;
}

}  // namespace

void SetCommandLine(int argc, const char* const* argv) {
  Arguments().assign(argv, argv + argc);
}

std::string CommandArgument(int index) {
  if (index < 0 || index >= static_cast<int>(Arguments().size())) return {};
  return Arguments()[static_cast<std::size_t>(index)];
}

}  // namespace platform
