// SPDX-License-Identifier: MIT
#pragma once
// The unit tests' fixtures: each test starts from the program's state at
// its beginning, on the scripted platform; a file test also in a fresh
// directory of its own.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "callerinfo/door_info.h"
#include "menus/main_menu.h"
#include "menus/text_color.h"
#include "platform/fake/fake.h"
#include "tests/support/child_process.h"
#include "tests/support/printable.h"
#include "tests/support/program_state.h"
#include "texts/text_store.h"

/// Runs statement and gives the exit code it ended the program with, or -1
/// when it returned.
#define EXIT_CODE_OF(statement)        \
  [&]() -> int {                       \
    try {                              \
      statement;                       \
    } catch (const fake::Exit& exit) { \
      return exit.code;                \
    }                                  \
    return -1;                         \
  }()

class DoorTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProgramState(); }
};

/// The line a unit test's remote caller is on: COM2 at 2400 baud.
inline constexpr std::uint16_t kRemoteBaud = 2400;
inline constexpr std::uint8_t kRemotePort = 2;

/// A DoorTest with the remote caller's line in DoorInfo.
class RemoteCallerTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    DoorInfo.Port = kRemotePort;
    DoorInfo.Baud = kRemoteBaud;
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
  std::optional<TempDir> scratch_;
  std::string previous_directory_;
};
