// SPDX-License-Identifier: MIT
#pragma once
// The integrity self-check of the program's own executable file.

/// Checks the program's own file against the stamp the build gave it; when
/// the check fails, shows a warning that names the file and ends the program
/// with exit code 0.
void IntegritySelfCheck();
