// SPDX-License-Identifier: MIT
#include "tests/support/door_fixture.h"

#include <filesystem>

// Gives each file test a TempDir of its own as the current directory; TearDown returns to the
// previous directory before that one is deleted, and the file helpers reach it through scratch_.
void DoorFileTest::SetUp() {
  DoorTest::SetUp();
  previous_directory_ = std::filesystem::current_path().string();
  scratch_.emplace();
  directory_ = scratch_->path();
  std::filesystem::current_path(directory_);
}

void DoorFileTest::TearDown() {
  std::filesystem::current_path(previous_directory_);
  scratch_.reset();
  DoorTest::TearDown();
}

void DoorFileTest::WriteFile(const std::string& name, std::string_view bytes) {
  scratch_->Write(name, bytes);
}

std::string DoorFileTest::ReadFile(const std::string& name) {
  return scratch_->Read(name);
}
