// SPDX-License-Identifier: MIT
#include "tests/support/door_test.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

// Runs each file test in a new, randomly named directory under the system's temporary one, and
// goes back to the previous directory before removing it.
void DoorFileTest::SetUp() {
  DoorTest::SetUp();
  namespace fs = std::filesystem;
  previous_directory_ = fs::current_path().string();
  std::random_device random;
  fs::path directory;
  // create_directory returns false when the name already exists, so the loop draws another number
  // until the directory is new; other failures throw.
  do {
    directory = fs::temp_directory_path() /
                ("vosk11d-test-" + std::to_string(random()));
  } while (!fs::create_directory(directory));
  directory_ = directory.string();
  fs::current_path(directory);
}

void DoorFileTest::TearDown() {
  namespace fs = std::filesystem;
  fs::current_path(previous_directory_);
  std::error_code ignored;
  fs::remove_all(directory_, ignored);
  DoorTest::TearDown();
}

void DoorFileTest::WriteFile(const std::string& name, std::string_view bytes) {
  std::ofstream out(directory_ + "/" + name, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string DoorFileTest::ReadFile(const std::string& name) {
  std::ifstream in(directory_ + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
