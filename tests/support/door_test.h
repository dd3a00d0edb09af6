// SPDX-License-Identifier: MIT
#pragma once
// What the unit tests share: a fixture that resets the fakes and the
// program-wide records, and a readable form of screen bytes.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "callerinfo/door_info.h"
#include "menus/main_menu.h"
#include "menus/text_color.h"
#include "platform/fake/fake.h"
#include "tests/support/printable.h"
#include "texts/text_store.h"

/// Runs statement and gives the exit code it ended the program with, or -1
/// when it returned.
#define EXIT_CODE_OF(statement)           \
  [&]() -> int {                          \
    try {                                 \
      statement;                          \
    } catch (const fake::Exit& exit) {    \
      return exit.code;                   \
    }                                     \
    return -1;                            \
  }()

class DoorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    DoorInfo = DoorInfoRecord{};
    TextColor.clear();
    TextStoreReset();
    MenuChoice = 0;
  }
};

/// A DoorTest run in a fresh temporary directory as the current directory,
/// removed afterwards.
class DoorFileTest : public DoorTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Writes a file in the test's directory.
  void WriteFile(const std::string& name, std::string_view bytes);
  /// A file's whole contents; empty when it does not exist.
  std::string ReadFile(const std::string& name);

  std::string directory_;

 private:
  std::string previous_directory_;
};
