// SPDX-License-Identifier: MIT
#pragma once
// The program's state between runs of its code in one test process.

/// Back to the start: the scripted platform as fake::Reset leaves it and
/// every program-wide record as the program begins with it. A new record
/// is reset here, and so for every unit test and fuzz target at once.
void ResetProgramState();
