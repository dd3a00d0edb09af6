// SPDX-License-Identifier: MIT
#pragma once
// What the fuzz targets share.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

/// Moves into a private scratch directory, the same one every time.
void EnterScratchDirectory();

/// Writes a file in the current directory.
void WriteFile(const std::string& name, std::string_view bytes);

/// Runs statement; an exit of the program is fine, anything else escapes.
#define RUN_TO_EXIT(statement)         \
  do {                                 \
    try {                              \
      statement;                       \
    } catch (const fake::Exit&) {      \
    } catch (const fake::OutOfKeys&) { \
    }                                  \
  } while (false)
