// SPDX-License-Identifier: MIT
#include "tests/fuzz/support.h"

#include <filesystem>
#include <fstream>
#include <random>

void EnterScratchDirectory() {
  static bool entered = false;
  if (entered) return;
  entered = true;
  namespace fs = std::filesystem;
  std::random_device random;
  fs::path directory;
  do {
    directory = fs::temp_directory_path() /
                ("vosk11d-fuzz-" + std::to_string(random()));
  } while (!fs::create_directory(directory));
  fs::current_path(directory);
}

void WriteFile(const std::string& name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
