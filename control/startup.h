// SPDX-License-Identifier: MIT
#pragma once
// The program from its start to its end: the start-up order and the main
// loop. Every end of the program is an exit inside some step.

/// Runs the door; does not return.
[[noreturn]] void RunDoor();
