// SPDX-License-Identifier: MIT
#pragma once
// The integrity self-check of the program's own executable file.

#include <string>

/// What IntegrityCheck found of the program's own file.
struct IntegrityFinding {
  enum Outcome { kValid, kNotChecked, kDamaged } outcome = kNotChecked;
  std::string path;  // "vosk11d" when the file cannot be found
};

/// Checks the program's own file against the stamp the build gave it, and
/// says what it found: kNotChecked when the file cannot be found or read.
IntegrityFinding IntegrityCheck();

/// IntegrityCheck, acted on at start-up: when the check fails, shows a warning
/// that names the file and ends the program with exit code 0.
void IntegritySelfCheck();
