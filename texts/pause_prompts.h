// SPDX-License-Identifier: MIT
#pragma once
// The two pause prompts of the text modules. Neither sets a colour: both
// show in whatever colour the text before them left.

#include <cstdint>

/// A line end, 20 blanks and "[Q to Quit or Any Other Key To Continue]",
/// then one key, not echoed: true when it is Q or q.
bool QuitPrompt(std::uint16_t baud, std::uint8_t port);

/// A line end, 28 blanks and "<Any Key To Continue>", then one key, not
/// echoed and not looked at.
void AnyKeyPrompt(std::uint16_t baud, std::uint8_t port);
