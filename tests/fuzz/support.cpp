// SPDX-License-Identifier: MIT
#include "tests/fuzz/support.h"

#include <filesystem>
#include <fstream>

#include "tests/support/child_process.h"

void EnterScratchDirectory() {
  // Removed with what the targets wrote when the process ends.
  static const TempDir scratch;
  std::filesystem::current_path(scratch.path());
}

void WriteFile(const std::string& name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
